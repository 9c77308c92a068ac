// A request record stand-in that notes which section operations were called, with which file.
#pragma once

#include <string>
#include <vector>

#include "core/settings/request_settings.h"

namespace vl::test {

// The overrides do not call the base class, so no section is really loaded or saved. What is not
// overridden, such as client_settings() and directories(), still works as in PlainRequestSettings,
// and tests can check the dialing settings beside the calls.
class RecordingRequestSettings : public PlainRequestSettings {
 public:
  // Kept in call order and not cleared here, so a record used for both start and end holds the
  // calls of both.
  std::vector<std::string> calls;

  // The flag becomes the word in the note: true gives "read", false gives "reset".
  void LoadReqInfo(const IniFile& f, bool r) override { Note("LoadReqInfo", f.path(), r); }
  void LoadInformationRequest(const IniFile& f, bool r) override {
    Note("LoadInformationRequest", f.path(), r);
  }
  void LoadSendMethod(const IniFile& f) override { Note("LoadSendMethod", f.path()); }
  void LoadUserInfo(const IniFile& f, bool r) override { Note("LoadUserInfo", f.path(), r); }
  void LoadRegistrationRequest(const IniFile& f, bool r) override {
    Note("LoadRegistrationRequest", f.path(), r);
  }
  void LoadProblemReport(const IniFile& f, bool r) override {
    Note("LoadProblemReport", f.path(), r);
  }
  void LoadComment(const IniFile& f, bool r) override { Note("LoadComment", f.path(), r); }
  void LoadCollectSettings(const IniFile& f) override { Note("LoadCollectSettings", f.path()); }
  void LoadLaunchFile(const std::string& path) override { Note("LoadLaunchFile", path); }
  void SaveUserInfo(IniFile& f) override { Note("SaveUserInfo", f.path()); }
  void SaveSendMethod(IniFile& f) override { Note("SaveSendMethod", f.path()); }
  void SaveCollectSettings(IniFile& f) override { Note("SaveCollectSettings", f.path()); }

 private:
  // "Name(file)" or "Name(file, reset|read)".
  void Note(const char* name, std::string_view file) {
    calls.push_back(std::string(name) + "(" + std::string(file) + ")");
  }
  // Note("LoadComment", "A.INI", false) adds "LoadComment(A.INI, reset)". Tests compare these
  // texts exactly, down to the space after the comma.
  void Note(const char* name, std::string_view file, bool read_request) {
    calls.push_back(std::string(name) + "(" + std::string(file) + ", " +
                    (read_request ? "read" : "reset") + ")");
  }
};

}  // namespace vl::test
