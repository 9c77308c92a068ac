// A temporary home for a GUI test or for a program the test starts: the Windows and module
// directories, a private runtime directory for the single-instance lock, and a shared directory
// with one shipped file and an empty folder of sample vendor data.
#pragma once

#include <sys/stat.h>

#include <QProcessEnvironment>
#include <QString>

#include "core/platform/paths.h"
#include "support/temp_home.h"

namespace vl::test {

class GuiHome {
 public:
  GuiHome()
      : runtime_env_("XDG_RUNTIME_DIR", runtime()), share_env_("VENDLINK_SHARE_DIR", share()) {
    ::mkdir(runtime().c_str(), 0700);  // as the desktop makes it; Qt checks
    home_.root().Write("share/main/tech.txt", "shipped");
    (void)MakeDirectories(share() + "vendordb");
  }

  const TempDir& root() const { return home_.root(); }
  std::string windir() const { return home_.windir(); }
  std::string home() const { return home_.home(); }
  std::string runtime() const { return home_.root().path() + "run"; }
  std::string share() const { return home_.root().path() + "share/"; }
  std::string settings() const { return root().Read("windir/VENDLINK.INI"); }

  // What VENDLINK.INI holds while a first run in this home is under way: the directories and the
  // empty confirmation number written at start.
  std::string SettingsWhileRunning() const {
    const std::string h = home();
    return "[Directories]\nMain=" + h + "\nProgram=" + h + "\nData=" + h + "Data\nPIF Files=" + h +
           "PIF\nReply=" + h + "Reply\nTemp=" + h + "Data/TEMP\nUpdate=" + h +
           "Update\n\n[UserInfo]\nConfirmation=\n";
  }

  // What it holds once that run has ended and saved the request's sections.
  std::string FreshSettings() const {
    return SettingsWhileRunning() +
           "FirstName=\nLastName=\nCompany=\nCountry=\nEmail=\nFax=\nCity=\nAddress_1=\n"
           "Address_2=\nPhone=\nState=\nZipCode=\nRequestType=0\nPrefContact=0\nRegisterUser=1\n"
           "CanUseInfo=0\n\n[SendMethod]\nSendMethod=0\nIPAddress=\nFTPDir=\nSendDir=\nReplyDir="
           "\n\n"
           "[Settings]\nDescription=\nVesa=0\nCache=0\nIntellMode=1\nDataType=0\nPrevCollectDescr="
           "\n"
           "PrevCollectFilename=\nCollectTimeOut=0\nCollectStatus=0\nCacheSize=2\nCollectType=2\n"
           "Method=1\n";
  }

  // For programs started by the test.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VENDLINK_WINDIR", QString::fromStdString(windir()));
    env.insert("VENDLINK_HOME", QString::fromStdString(home()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime()));
    env.insert("VENDLINK_SHARE_DIR", QString::fromStdString(share()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "vendlink.startup.info=true");
    return env;
  }

 private:
  TempHome home_;
  ScopedEnv runtime_env_;
  ScopedEnv share_env_;
};

}  // namespace vl::test
