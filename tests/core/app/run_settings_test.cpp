/*
 * Tests what a run does to the disk at its start and end: the folders it makes, the settings files
 * it reads and replaces, the work files it clears, and the words it uses when a folder or file
 * cannot be had. The RunSettings tests work in a temporary home whose paths are fixed before the
 * test body runs, and most call the start-up step first because it makes the folders and fills in
 * the directories that the later steps use. The RunDirectories tests set HOME themselves and look
 * only at the making of folders and its messages.
 */
#include "core/app/run_settings.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/platform/paths.h"
#include "core/settings/profile.h"
#include "recording_request_settings.h"
#include "support/gtest_prompter.h"
#include "support/temp_home.h"

namespace vl {
namespace {

// lstat looks at a link itself, not at its target. A path that is not there gives 0, which none of
// the expected modes equals, so a missing folder fails the comparison too.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Counts the openings of one file and the replacements of it by rename, as the kernel sees them.
class FileWatch {
 public:
  // The watch is on the folder, not on the file: a rename puts a new inode under the name, and a
  // watch on the old inode would miss whatever happens to the new one.
  FileWatch(const std::string& dir, std::string name) : name_(std::move(name)) {
    // Non-blocking, so that Take can read until the queue is empty and then return instead of
    // waiting for the next event.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_MOVED_TO);
  }
  ~FileWatch() { ::close(fd_); }
  // Openings and replacements since the last call.
  std::pair<int, int> Take() {
    // The counts start at zero on each call and reading takes the events off the queue, so a
    // second call tells only what happened after the first.
    int opened = 0, replaced = 0;
    // The bytes are read as inotify_event structures, so the buffer needs their alignment.
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        // Events about the folder itself carry no name (len 0). Other files in the folder, such as
        // a temporary file written before the rename, have another name and are not counted.
        if (e->len && name_ == e->name) {
          if (e->mask & IN_OPEN) ++opened;
          if (e->mask & IN_MOVED_TO) ++replaced;
        }
        // Events vary in length: the name, with its padding, follows the fixed part and len counts
        // both.
        p += sizeof(inotify_event) + e->len;
      }
    }
    return {opened, replaced};
  }

 private:
  int fd_;
  std::string name_;
};

// Start-up changes the current directory; each test puts it back.
class RunSettings : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::current_path(start_dir_); }
  // Declared before paths_, because members are built in this order and the paths must lead into
  // the temporary home.
  test::TempHome home_;
  test::GtestPrompter prompter_;
  RunPaths paths_ = RunPaths::ForThisMachine();
  // Taken while the fixture is built, before a test body can change the current directory.
  std::filesystem::path start_dir_ = std::filesystem::current_path();
};

TEST_F(RunSettings, FreshStartWritesDirectoriesAndAnEmptyConfirmation) {
  PlainRequestSettings request;
  EXPECT_TRUE(PrepareDirectoriesAndSettings(paths_, request, prompter_).not_saved.empty());
  const std::string h = home_.home();
  // The whole file is compared, so the order of the keys, the blank line between the sections and
  // the slash that Data/TEMP lacks at its end are fixed as well.
  EXPECT_EQ(home_.root().Read("windir/VENDLINK.INI"),
            "[Directories]\nMain=" + h + "\nProgram=" + h + "\nData=" + h + "Data\nPIF Files=" + h +
                "PIF\nReply=" + h + "Reply\nTemp=" + h + "Data/TEMP\nUpdate=" + h +
                "Update\n\n[UserInfo]\nConfirmation=\n");
  EXPECT_EQ(request.directories().temp, h + "Data/TEMP");
  // current_path gives no slash at the end while the home path has one, hence the slash added
  // here.
  EXPECT_EQ(std::filesystem::current_path().string() + "/", h);
  // Name, address and requests are no one else's business.
  EXPECT_EQ(ModeOf(paths_.settings_file), 0600u);
  for (const char* dir : {"Data", "Data/TEMP", "PIF", "Reply", "Update"})
    EXPECT_EQ(ModeOf(h + dir), 0700u) << dir;
}

TEST_F(RunSettings, StartAndEndEachReadTheSettingsFileOnceAndWriteItOnce) {
  home_.root().Write("windir/VENDLINK.INI", "[Ports]\nCOM6=/dev/ttyUSB0\n");
  home_.root().Write("home/CLIENT.INI", "[Client]\nPort=COM6\n");
  // Watching begins after both files are written by hand, so those writes are not counted.
  FileWatch watch(home_.windir(), "VENDLINK.INI");
  test::RecordingRequestSettings request;
  EXPECT_TRUE(PrepareDirectoriesAndSettings(paths_, request, prompter_).not_saved.empty());
  // The pair is openings, then replacements. Writing through a temporary file and a rename shows
  // as one replacement and no further opening of this name.
  EXPECT_EQ(watch.Take(), std::make_pair(1, 1));
  EXPECT_EQ(request.client_settings().port, 6) << "[Ports] was read from the same reading";
  EXPECT_TRUE(SaveRunSettings(paths_, request).empty());
  EXPECT_EQ(watch.Take(), std::make_pair(1, 1));
}

// vltransfer before the program's first run, with a VENDLINK.INI written by hand: the program's
// folders are made and [Directories] gets what the program's start would write, the rest of the
// file kept; once settled, the file is not written again.
TEST_F(RunSettings, AToolSettlesTheDirectoriesAsTheProgramsStartDoes) {
  // This folder does not exist yet. The settings file stays in the fixture's windir, so only the
  // program's own folders move.
  const std::string fresh = home_.root().path() + "fresh/";
  test::ScopedEnv main("VENDLINK_HOME", fresh);
  home_.root().Write("windir/VENDLINK.INI", "[SendMethod]\nSendDir=/srv/spool/send\n");
  // paths_ was taken before VENDLINK_HOME changed and still leads to the old home, so the paths
  // are asked for again.
  const RunPaths paths = RunPaths::ForThisMachine();
  EXPECT_EQ(SettleDirectoriesForTool(paths), "");
  const std::string& h = fresh;
  // The section is added after the one already there, and no [UserInfo] appears: emptying the
  // confirmation belongs to the program's start, not to a tool.
  EXPECT_EQ(home_.root().Read("windir/VENDLINK.INI"),
            "[SendMethod]\nSendDir=/srv/spool/send\n\n[Directories]\nMain=" + h + "\nProgram=" + h +
                "\nData=" + h + "Data\nPIF Files=" + h + "PIF\nReply=" + h + "Reply\nTemp=" + h +
                "Data/TEMP\nUpdate=" + h + "Update\n");
  for (const char* dir : {"Data/TEMP", "PIF", "Reply", "Update"})
    EXPECT_EQ(ModeOf(h + dir), 0700u) << dir;

  FileWatch watch(home_.windir(), "VENDLINK.INI");
  EXPECT_EQ(SettleDirectoriesForTool(paths), "");
  // Only replacements are checked, since the second call may well open the file to see that it is
  // settled.
  EXPECT_EQ(watch.Take().second, 0) << "settled once, written once";

  // The program's start, after it, finds the same directories.
  PlainRequestSettings request;
  EXPECT_TRUE(PrepareDirectoriesAndSettings(paths, request, prompter_).not_saved.empty());
  EXPECT_EQ(request.directories().temp, h + "Data/TEMP");
}

TEST_F(RunSettings, AToolSaysWhyItCannotSettle) {
  ::mkdir(paths_.settings_file.c_str(), 0700);  // a folder where the file should be
  // The result is empty on success, as the test above shows, and otherwise the full message with
  // the path and the system's own words for the error.
  EXPECT_EQ(SettleDirectoriesForTool(paths_),
            "The settings file " + paths_.settings_file + " could not be written: Is a directory");
  test::ScopedEnv below_a_file("VENDLINK_HOME", home_.root().path() + "file/below");
  home_.root().Write("file", "not a folder");
  // The message names "file", the part that stands in the way, and not "file/below". The settings
  // file is still blocked at this point, so this also shows that a folder problem is the one
  // reported when both are present.
  EXPECT_EQ(SettleDirectoriesForTool(RunPaths::ForThisMachine()),
            UnusableDirectoryMessage(
                {UnusableDirectory::Kind::kCannotMake, home_.root().path() + "file", ENOTDIR}));
}

TEST_F(RunSettings, SettingsThatCannotBeSavedAreReported) {
  // A folder where the file should be: no write can replace it, not even the superuser's.
  ::mkdir(paths_.settings_file.c_str(), 0700);
  test::RecordingRequestSettings request;
  const PreparedRun run = PrepareDirectoriesAndSettings(paths_, request, prompter_);
  // A settings file that cannot be written does not stop the start: the run is returned with the
  // failure noted in it.
  EXPECT_EQ(run.not_saved, (SettingsWriteFailures{{paths_.settings_file, "Is a directory"}}));
  const SettingsWriteFailures failures = SaveRunSettings(paths_, request);
  // An ASSERT, because the message below is built from these failures and would only repeat the
  // same mismatch.
  ASSERT_EQ(failures, (SettingsWriteFailures{{paths_.settings_file, "Is a directory"}}));
  EXPECT_EQ(SettingsNotSavedMessage(failures),
            "Vendlink could not save its settings, so the changes of this run are lost:\n\n" +
                paths_.settings_file +
                ": Is a directory\n\nMake room on the disk or allow writing to that folder "
                "before Vendlink is started again.");
  EXPECT_TRUE(FileExists(paths_.client_ini)) << "CLIENT.INI was saved all the same";
}

TEST_F(RunSettings, StartRemovesWhatKilledBuildsAndSavesLeftBehind) {
  // A leftover is named with a dot, the name of the file being written, ".vltmp-" and an ending.
  // One is put in each of the four folders where files are built: Data, Temp, the settings folder
  // and the main folder.
  home_.root().Write("home/Data/.6AVP-001.02S.vltmp-k1lled", "half a package");
  home_.root().Write("home/Data/TEMP/.6AVP-002.02S.vltmp-k1lled", "half a package");
  home_.root().Write("home/Data/6AVP-003.02S", "a whole package");
  home_.root().Write("windir/.VENDLINK.INI.vltmp-k1lled", "half the settings");
  home_.root().Write("home/.CLIENT.INI.vltmp-k1lled", "half the dialing settings");
  PlainRequestSettings request;
  ASSERT_TRUE(PrepareDirectoriesAndSettings(paths_, request, prompter_).not_saved.empty());
  EXPECT_FALSE(std::filesystem::exists(home_.home() + "Data/.6AVP-001.02S.vltmp-k1lled"));
  EXPECT_FALSE(std::filesystem::exists(home_.home() + "Data/TEMP/.6AVP-002.02S.vltmp-k1lled"));
  // A finished package beside the leftovers must survive the clean-up.
  EXPECT_EQ(home_.root().Read("home/Data/6AVP-003.02S"), "a whole package");
  // The settings folder is cut from the file's path up to and including its last slash.
  EXPECT_FALSE(
      std::filesystem::exists(paths_.settings_file.substr(0, paths_.settings_file.rfind('/') + 1) +
                              ".VENDLINK.INI.vltmp-k1lled"));
  EXPECT_FALSE(std::filesystem::exists(home_.home() + ".CLIENT.INI.vltmp-k1lled"));
}

TEST_F(RunSettings, ConfirmationIsEmptiedWhereItStands) {
  // The confirmation stands between two other keys and the lines end in CR LF, so a key moved to
  // the end or a changed line end would show.
  home_.root().Write("windir/VENDLINK.INI",
                     "[UserInfo]\r\nFirstName=Ann\r\nConfirmation=Q12P3456.QX_\r\nFax=1\r\n");
  PlainRequestSettings request;
  ASSERT_TRUE(PrepareDirectoriesAndSettings(paths_, request, prompter_).not_saved.empty());
  std::string ini = home_.root().Read("windir/VENDLINK.INI");
  // Only the text before the first blank line is compared, because the start adds [Directories] to
  // the same file. The cut falls before the CR LF that ends the Fax line.
  EXPECT_EQ(ini.substr(0, ini.find("\r\n\r\n")),
            "[UserInfo]\r\nFirstName=Ann\r\nConfirmation=\r\nFax=1");
}

TEST_F(RunSettings, SectionsLoadInTheirOrderAndDialingSettingsAreRead) {
  home_.root().Write("home/CLIENT.INI", "[Client]\nPort=COM3\nDial=555\n");
  test::RecordingRequestSettings request;
  ASSERT_TRUE(PrepareDirectoriesAndSettings(paths_, request, prompter_).not_saved.empty());
  const std::string f = paths_.settings_file;
  // The recorder notes each call with its arguments, so this fixes the order of loading and also
  // which sections are loaded with "reset": the send method and the collect settings are not.
  EXPECT_EQ(request.calls,
            (std::vector<std::string>{
                "LoadReqInfo(" + f + ", reset)", "LoadInformationRequest(" + f + ", reset)",
                "LoadSendMethod(" + f + ")", "LoadUserInfo(" + f + ", reset)",
                "LoadRegistrationRequest(" + f + ", reset)", "LoadProblemReport(" + f + ", reset)",
                "LoadComment(" + f + ", reset)", "LoadCollectSettings(" + f + ")"}));
  EXPECT_EQ(request.client_settings().port, 3);
  EXPECT_EQ(request.client_settings().dial, "555");
}

TEST_F(RunSettings, EndSavesTheSectionsAndTheDialingSettings) {
  test::RecordingRequestSettings request;
  request.client_settings().port = 2;
  request.client_settings().dial = "555";
  ASSERT_TRUE(SaveRunSettings(paths_, request).empty());
  const std::string f = paths_.settings_file;
  // Fewer sections are saved than are loaded: the request, its problem report, comment and the
  // like are not among the calls at the end of a run.
  EXPECT_EQ(request.calls,
            (std::vector<std::string>{"SaveUserInfo(" + f + ")", "SaveSendMethod(" + f + ")",
                                      "SaveCollectSettings(" + f + ")"}));
  // Port 2 is written as "COM2", the reverse of the reading tested above. Keys the test did not
  // set are written as well, with the values they already had.
  EXPECT_EQ(home_.root().Read("home/CLIENT.INI"),
            "[Client]\nDial=555\nCallWait=\nExternal=\nIntlPrefix=\nDialType=0\n"
            "Init=\nPort=COM2\nBaud=65302\n");
}

TEST_F(RunSettings, WorkFilesAreClearedButNotWhatMustStay) {
  PlainRequestSettings request;
  ASSERT_TRUE(PrepareDirectoriesAndSettings(paths_, request, prompter_).not_saved.empty());
  const ProgramDirectories& d = request.directories();
  const test::TempDir& root = home_.root();
  // In Data only the work file of this fixed name goes. Q12P3456.QX_ has the form IsWorkFileName
  // accepts and still stays, so Data must not be swept by form as Temp is.
  root.Write("home/Data/VENDLINK.QX_", "work");
  root.Write("home/Data/Q12P3456.QX_", "a saved request");
  root.Write("home/Data/TEMP/SEND.QX_", "transfer");
  root.Write("home/Data/TEMP/7AVP-1000.02S", "a package numbered past 999");
  root.Write("home/Data/TEMP/.hidden", "not a name the program makes");
  root.Write("home/Data/TEMP/notes.txt", "nor this");
  // The name has the accepted form, so only its read-only mode, set on the next line, can be what
  // keeps it.
  root.Write("home/Data/TEMP/KEEP.RO", "read-only");
  ::chmod((root / "home/Data/TEMP/KEEP.RO").c_str(), 0444);
  // INNER would pass as a work file name too; it stays because folders inside Temp are not
  // entered.
  root.Write("home/Data/TEMP/SUB/INNER", "in a folder");
  root.Write("OUTSIDE.TXT", "not ours");
  // The link's own name has the accepted form. What matters is that the file it points to, outside
  // Temp, keeps its content.
  std::filesystem::create_symlink(root / "OUTSIDE.TXT", root / "home/Data/TEMP/LINK.QX_");

  ClearWorkFiles(d);
  EXPECT_FALSE(FileExists(root / "home/Data/VENDLINK.QX_"));
  EXPECT_TRUE(FileExists(root / "home/Data/Q12P3456.QX_"));
  EXPECT_FALSE(FileExists(root / "home/Data/TEMP/SEND.QX_"));
  EXPECT_FALSE(FileExists(root / "home/Data/TEMP/7AVP-1000.02S"));
  EXPECT_TRUE(FileExists(root / "home/Data/TEMP/.hidden"));
  EXPECT_TRUE(FileExists(root / "home/Data/TEMP/notes.txt"));
  EXPECT_TRUE(FileExists(root / "home/Data/TEMP/KEEP.RO"));
  EXPECT_TRUE(FileExists(root / "home/Data/TEMP/SUB/INNER"));
  EXPECT_EQ(root.Read("OUTSIDE.TXT"), "not ours");

  // Nothing to clear: no error.
  ClearWorkFiles(d);
  // An empty Temp names no folder at all; the call only has to return without trouble.
  ProgramDirectories no_temp = d;
  no_temp.temp.clear();
  ClearWorkFiles(no_temp);
}

// Temp named by a link (Data/TEMP made a link to someone's folder) is not cleared: the files of
// the folder it points to are not the program's.
TEST_F(RunSettings, ATempThatIsALinkIsNotFollowed) {
  PlainRequestSettings request;
  ASSERT_TRUE(PrepareDirectoriesAndSettings(paths_, request, prompter_).not_saved.empty());
  const test::TempDir& root = home_.root();
  // The name has the form of a work file, so in a real Temp it would be cleared; here only the
  // link can save it.
  root.Write("elsewhere/REPORT.DOC", "someone's work");
  // This removes the folder only when it is empty, as it is right after the start.
  std::filesystem::remove(root / "home/Data/TEMP");
  std::filesystem::create_directory_symlink(root / "elsewhere", root / "home/Data/TEMP");
  ClearWorkFiles(request.directories());
  EXPECT_EQ(root.Read("elsewhere/REPORT.DOC"), "someone's work");
}

TEST_F(RunSettings, ATempOfAnotherUserIsLeftAlone) {
  // Skipped rather than failed for ordinary users, because chown to another user needs the
  // superuser.
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a folder to another user";
  PlainRequestSettings request;
  ASSERT_TRUE(PrepareDirectoriesAndSettings(paths_, request, prompter_).not_saved.empty());
  const test::TempDir& root = home_.root();
  root.Write("home/Data/TEMP/SEND.QX_", "theirs");
  // Only the folder changes hands; the file in it still belongs to the user running the test. Any
  // id but 0 would do.
  ASSERT_EQ(::chown((root / "home/Data/TEMP").c_str(), 65534, 65534), 0);
  ClearWorkFiles(request.directories());
  EXPECT_TRUE(FileExists(root / "home/Data/TEMP/SEND.QX_"));

  // In a Temp of the user's own, a file another user owns stays too.
  ASSERT_EQ(::chown((root / "home/Data/TEMP").c_str(), 0, 0), 0);
  // Now the reverse: the folder is the user's own again and the file is not, so the owner of each
  // file has to be checked besides the owner of the folder.
  ASSERT_EQ(::chown((root / "home/Data/TEMP/SEND.QX_").c_str(), 65534, 65534), 0);
  ClearWorkFiles(request.directories());
  EXPECT_TRUE(FileExists(root / "home/Data/TEMP/SEND.QX_"));
}

// Where the program's folders come from HOME alone, and what of them stands.
struct HomeCase {
  const char* what;
  const char* home;  // below the test's directory
  const char* made;  // made before the start: a folder ending in '/', else a file
  UnusableDirectory::Kind kind;
  // Left empty, and not looked at, when the case expects success.
  const char* directory;  // the one named, below the test's directory
  int error;
};

TEST(RunDirectories, AHomeThatCannotHoldThemIsNamedWithItsCause) {
  using Kind = UnusableDirectory::Kind;
  // The error tells the cases apart: a home that is missing gives ENOENT, while a file standing
  // where a folder is needed gives ENOTDIR, whether it is the home itself or a folder below it.
  const HomeCase cases[] = {
      {"a first start", "ann", "ann/", Kind::kNone, "", 0},
      {"a home that is not there is not made", "gone", "", Kind::kHomeMissing, "gone/", ENOENT},
      {"a home that is a file", "file", "file", Kind::kHomeMissing, "file/", ENOTDIR},
      {"a file where a folder goes", "bob", "bob/.config", Kind::kCannotMake, "bob/.config",
       ENOTDIR},
  };
  for (const HomeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so that nothing made by one case can help or hinder the next.
    test::TempDir dir;
    const std::string made = c.made;
    // An empty value makes nothing, which is how the case of the missing home is set up.
    if (!made.empty() && made.back() == '/')
      ASSERT_TRUE(MakeDirectories(dir / made));
    else if (!made.empty())
      dir.Write(made, "not a folder");
    test::ScopedEnv home("HOME", dir / c.home);
    // With these four blank, HOME alone decides. A value left from the tester's own environment
    // would send the folders elsewhere.
    test::ScopedEnv unset[] = {{"VENDLINK_HOME", ""},
                               {"VENDLINK_WINDIR", ""},
                               {"XDG_CONFIG_HOME", ""},
                               {"XDG_DATA_HOME", ""}};
    const UnusableDirectory got = MakeRunDirectories(RunPaths::ForThisMachine());
    EXPECT_EQ(got.kind, c.kind);
    if (c.kind == Kind::kNone) {
      EXPECT_TRUE(DirectoryExists(dir / "ann/.config/vendlink"));
      EXPECT_TRUE(DirectoryExists(dir / "ann/.local/share/vendlink"));
      // Folders made on the way to the last one must be private as well, not only the last.
      EXPECT_EQ(ModeOf(dir / "ann/.local"), 0700u);
      continue;
    }
    EXPECT_EQ(got.directory, dir / c.directory);
    EXPECT_EQ(got.error, c.error) << std::strerror(got.error);
    // Only the missing home could fail this: the program must report it and not create it.
    EXPECT_FALSE(DirectoryExists(dir / "gone"));
  }
}

// Only where permissions hold: the superuser writes anywhere.
TEST(RunDirectories, FoldersTheUserMayNotWriteInAreNamed) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write in any folder";
  using Kind = UnusableDirectory::Kind;
  test::TempDir dir;
  // The settings folder is there beforehand, so a read-only home can only hinder the making of
  // .local.
  ASSERT_TRUE(MakeDirectories(dir / "ro/.config/vendlink"));
  test::ScopedEnv home("HOME", dir / "ro");
  test::ScopedEnv unset[] = {{"VENDLINK_HOME", ""},
                             {"VENDLINK_WINDIR", ""},
                             {"XDG_CONFIG_HOME", ""},
                             {"XDG_DATA_HOME", ""}};
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
  // Named is the first folder that could not be made, ro/.local, and not the deeper one that was
  // wanted. It has no slash at its end, unlike a folder that exists but cannot be written in.
  EXPECT_EQ(MakeRunDirectories(RunPaths::ForThisMachine()),
            (UnusableDirectory{Kind::kCannotMake, dir / "ro/.local", EACCES}));
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0755), 0);
  // The home is writable again, so .local can be made and the remaining obstacle is the settings
  // folder, which can be entered and listed but not written in.
  ASSERT_EQ(::chmod((dir / "ro/.config/vendlink").c_str(), 0500), 0);
  EXPECT_EQ(MakeRunDirectories(RunPaths::ForThisMachine()),
            (UnusableDirectory{Kind::kCannotWrite, dir / "ro/.config/vendlink/", EACCES}));
  // The rights are given back before the temporary directory goes out of scope.
  ASSERT_EQ(::chmod((dir / "ro/.config/vendlink").c_str(), 0700), 0);
}

TEST(RunDirectories, TheMessageNamesTheFolderTheCauseAndWhatToDo) {
  using Kind = UnusableDirectory::Kind;
  // All three messages end alike; they differ in the first advice, which depends on the kind.
  const std::string elsewhere =
      " (or set VENDLINK_HOME and VENDLINK_WINDIR to folders you may write in) and start "
      "Vendlink again.";
  EXPECT_EQ(UnusableDirectoryMessage({Kind::kHomeMissing, "/home/ann/", ENOENT}),
            "Vendlink cannot keep its settings and files in your home directory /home/ann/: No "
            "such file or directory.\n\nSet HOME to your home directory" +
                elsewhere);
  // The advice names the folder above the one that could not be made: for /home/ann/.config it is
  // /home/ann/, where the right to write is needed.
  EXPECT_EQ(UnusableDirectoryMessage({Kind::kCannotMake, "/home/ann/.config", EACCES}),
            "Vendlink cannot make its folder /home/ann/.config: Permission denied.\n\nAllow "
            "yourself to write in /home/ann/" +
                elsewhere);
  EXPECT_EQ(UnusableDirectoryMessage({Kind::kCannotWrite, "/home/ann/.config/vendlink/", EROFS}),
            "Vendlink cannot write in its folder /home/ann/.config/vendlink/: Read-only file "
            "system.\n\nAllow yourself to write in it" +
                elsewhere);
}

TEST(WorkFileName, OnlyNamesOfTheProgramsOwnForm) {
  // The accepted names use capitals, digits, "-" and "_" with at most one dot, and the number may
  // run past three digits.
  for (const char* name : {"SEND.QX_", "7AVP-001.02S", "7AVP-1000.02S", "Q12P3456.QX_", "REPLY"})
    EXPECT_TRUE(IsWorkFileName(name)) << name;
  // Each of these breaks the form in some way: empty, a leading dot, small letters, a second dot,
  // a space or a letter outside ASCII. ClearWorkFiles deletes in Temp by form, so a name wrongly
  // accepted here could cost a user's file.
  for (const char* name :
       {"", ".hidden", "notes.txt", "A.B.C", "SEND.QX_.Ab12Cd", "Report", "A B", "..", "ÄRGER"})
    EXPECT_FALSE(IsWorkFileName(name)) << name;
}

}  // namespace
}  // namespace vl
