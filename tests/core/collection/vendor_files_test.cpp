#include "core/collection/vendor_files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "core/diagnostics/container.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "support/temp_home.h"
#include "support/vendordb_fixture.h"

namespace vl {
namespace {

// Remembers every directory in the order it was searched.
class RecordingProgress : public SearchProgress {
 public:
  void Begin(size_t count) override { begun = count; }
  // The view is copied into a string, because the list is compared after the search has returned.
  void Searching(std::string_view directory) override { directories.emplace_back(directory); }
  void End() override { ended = true; }
  // Starts at a value that none of the searches here passes, so a Begin that was not called shows
  // up as 99 instead of passing for a count.
  size_t begun = 99;
  bool ended = false;
  std::vector<std::string> directories;
};

// Builds requests in their state before a search: a name, an empty path and found still false. A
// successful search fills in the last two.
RequestedFiles Wanted(std::initializer_list<const char*> names) {
  RequestedFiles files;
  for (const char* name : names)
    files.push_back({name, {}, false});
  return files;
}

// A machine of temporary directories: a Windows directory, a system directory, PATH directories
// and two "disks".
class SearchTest : public ::testing::Test {
 protected:
  SearchTest() {
    for (const char* dir : {"win", "etc", "bin1", "bin2", "disk1", "disk2"})
      EXPECT_TRUE(MakeDirectories(root_ / dir));
    places_.windows_directory = root_ / "win/";
    places_.system_directory = root_ / "etc/";
    places_.path = root_ / "bin1" + ":" + root_ / "bin2";
    places_.disks.roots = {root_ / "disk1/", root_ / "disk2/"};
    places_.disks.mount_points = places_.disks.roots;
  }
  void File(const std::string& name, const std::string& contents = "x") const {
    root_.Write(name, contents);
  }
  RequestedFiles Search(RequestedFiles files) {
    SearchRequestedFiles(files, places_, progress_);
    return files;
  }

  test::TempDir root_;
  SearchPlaces places_;
  RecordingProgress progress_;
};

// The same name lies in three places. A hit in the first one must leave nothing to look for, so
// the recorder holds one directory, and Begin has been told of one file.
TEST_F(SearchTest, AFileInTheWindowsDirectoryEndsTheSearchThere) {
  File("win/WIN.INI");
  File("etc/WIN.INI");
  File("disk1/WIN.INI");
  const RequestedFiles found = Search(Wanted({"WIN.INI"}));
  ASSERT_TRUE(found[0].found);
  EXPECT_EQ(found[0].path, root_ / "win/WIN.INI");
  EXPECT_EQ(progress_.directories, (std::vector<std::string>{root_ / "win/"}));
  EXPECT_EQ(progress_.begun, 1u);
  EXPECT_TRUE(progress_.ended);
}

// Two names are found at different stages: hosts in the system directory, wanted.cfg on the second
// disk. The directories between them must still be visited for the one that is missing, without
// replacing the result already held for the other.
TEST_F(SearchTest, StagesGoOnOnlyForWhatIsStillMissing) {
  File("etc/hosts");
  File("disk1/deep/er/other");
  File("disk2/sub/wanted.cfg");
  File("disk2/sub/hosts");   // found earlier: never taken from here
  File("disk1/wanted.CFG");  // names match exactly
  const RequestedFiles found = Search(Wanted({"hosts", "wanted.cfg"}));
  EXPECT_EQ(found[0].path, root_ / "etc/hosts");
  EXPECT_EQ(found[1].path, root_ / "disk2/sub/wanted.cfg");
  const std::vector<std::string>& d = progress_.directories;
  // Guards the next check, which takes the first five entries through iterators and would run past
  // the end of a shorter list.
  ASSERT_GE(d.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(d.begin(), d.begin() + 5),
            (std::vector<std::string>{root_ / "win/", root_ / "etc/", root_ / "bin1/",
                                      root_ / "bin2/", root_ / "disk1/"}));
  // The first disk is walked to its end before the second.
  const auto disk2 = std::find(d.begin(), d.end(), root_ / "disk2/");
  ASSERT_NE(disk2, d.end());
  // A find that fails returns the end of its range, here disk2. Unequal therefore means that the
  // deepest directory of the first disk was reported before the second disk's root.
  EXPECT_NE(std::find(d.begin(), disk2, root_ / "disk1/deep/er/"), disk2);
  // Once wanted.cfg is found nothing is missing, so the directory that held it is the last one
  // reported.
  EXPECT_EQ(d.back(), root_ / "disk2/sub/");
}

TEST_F(SearchTest, PathPiecesInOrderEmptyOnesSkipped) {
  File("bin2/tool.rc");
  // Splits into empty, empty, bin1, empty, bin2/ and empty. A shell would read an empty piece as
  // the current directory; here it is dropped. The piece that already ends in a slash must not get
  // a second one.
  places_.path = "::" + root_ / "bin1" + "::" + root_ / "bin2/" + ":";
  const RequestedFiles found = Search(Wanted({"tool.rc"}));
  EXPECT_EQ(found[0].path, root_ / "bin2/tool.rc");
  EXPECT_EQ(progress_.directories, (std::vector<std::string>{root_ / "win/", root_ / "etc/",
                                                             root_ / "bin1/", root_ / "bin2/"}));
}

TEST_F(SearchTest, ARelativePathPieceIsNamedByItsFullPath) {
  File("bin1/tool.rc");
  const auto cwd = std::filesystem::current_path();
  // The current directory belongs to the whole process. It is put back before the check below, so
  // later tests start from where they expect, and the temporary directory is not removed while the
  // process stands in it.
  std::filesystem::current_path(root_.path());
  places_.path = "bin1";
  const RequestedFiles found = Search(Wanted({"tool.rc"}));
  std::filesystem::current_path(cwd);
  EXPECT_EQ(found[0].path, root_ / "bin1/tool.rc");
}

// The first two names would lead to real files if they were simply joined to the Windows
// directory: win/../secret and win/sub/file both exist. The empty name and the dots would name a
// directory. All five must stay unfound.
TEST_F(SearchTest, OnlyPlainNamesAreLookedFor) {
  File("secret");
  File("win/sub/file");
  const RequestedFiles found = Search(Wanted({"../secret", "sub/file", "", ".", ".."}));
  for (const RequestedFile& f : found)
    EXPECT_FALSE(f.found) << f.name;
}

TEST_F(SearchTest, TheWalkStaysOutOfHiddenDirectoriesAndHiddenFiles) {
  File("disk1/.ssh/id_rsa");
  File("disk1/.config/app/app.conf");
  File("disk1/.netrc");
  File("disk1/visible/.netrc");
  const RequestedFiles found = Search(Wanted({"id_rsa", "app.conf", ".netrc"}));
  for (const RequestedFile& f : found)
    EXPECT_FALSE(f.found) << f.name << " " << f.path;
  for (const std::string& dir : progress_.directories)
    EXPECT_EQ(dir.find("/."), std::string::npos) << dir;
  // A Windows directory that lies in a hidden one is searched all the same.
  ASSERT_TRUE(MakeDirectories(root_ / ".config/vendlink"));
  File(".config/vendlink/WIN.INI");
  places_.windows_directory = root_ / ".config/vendlink/";
  EXPECT_TRUE(Search(Wanted({"WIN.INI"}))[0].found);
}

TEST_F(SearchTest, TheWalkFollowsNoLinks) {
  File("elsewhere/wanted.cfg");
  File("elsewhere/target.cfg");
  namespace fs = std::filesystem;
  // The target directory lies outside all the places searched, so its files can be reached only
  // through the two links: one to a directory, one straight to a file.
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "disk1/link");
  fs::create_symlink(root_ / "elsewhere/target.cfg", root_ / "disk1/target.cfg");
  const RequestedFiles found = Search(Wanted({"wanted.cfg", "target.cfg"}));
  EXPECT_FALSE(found[0].found) << found[0].path;
  EXPECT_FALSE(found[1].found) << found[1].path;
  // In a named directory a link to a file stands for the file (the system directory holds such).
  fs::create_symlink(root_ / "elsewhere/target.cfg", root_ / "etc/target.cfg");
  // The path handed back is that of the link in the system directory, not that of the file it
  // points to.
  EXPECT_EQ(Search(Wanted({"target.cfg"}))[0].path, root_ / "etc/target.cfg");
}

TEST_F(SearchTest, TheWalkDoesNotEnterOtherMounts) {
  File("disk1/inner/wanted.cfg");
  // Nothing is mounted here; the walk goes by the list it is given. The entry ends in a slash, the
  // form in which the walk names its directories.
  places_.disks.mount_points.push_back(root_ / "disk1/inner/");
  EXPECT_FALSE(Search(Wanted({"wanted.cfg"}))[0].found);
}

TEST_F(SearchTest, DepthFirstInTheOrderTheDirectoryLists) {
  for (const char* dir : {"disk1/a/x", "disk1/b/y", "disk1/c"})
    ASSERT_TRUE(MakeDirectories(root_ / dir));
  RequestedFiles files = Wanted({"nowhere"});
  ASSERT_FALSE(SearchTree(files, root_ / "disk1/", {}, progress_));
  // What the directory gives, in its order.
  std::vector<std::string> listed;
  DIR* d = ::opendir((root_ / "disk1").c_str());
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') listed.push_back(e->d_name);
  ::closedir(d);
  std::vector<std::string> want = {root_ / "disk1/"};
  const std::map<std::string, std::string> below = {{"a", "x"}, {"b", "y"}};
  for (const std::string& name : listed) {
    want.push_back(root_ / ("disk1/" + name + "/"));
    if (below.contains(name))
      want.push_back(root_ / ("disk1/" + name + "/" + below.at(name) + "/"));
  }
  EXPECT_EQ(progress_.directories, want);
}

// Runs `check` as a user who is not root, in a child process, when this test runs as root: root
// reads every file, so a file it could not read cannot be made for it. → the child's exit status.
int AsOrdinaryUser(const std::function<bool()>& check) {
  // Without root rights the permissions already apply, so the check can run in this process with
  // no fork.
  if (::geteuid() != 0) return check() ? 0 : 1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group has to change first: once the user is no longer root, changing the group is
    // refused. The child leaves through _exit, which skips destructors and exit handlers;
    // otherwise it would delete the temporary directory the parent still uses.
    const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && check();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // 0 means the check held, 1 that it or the change of user failed, and 2 that the child was ended
  // by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

// One unreadable file lies in a named directory and one below a disk, so both kinds of search are
// covered. The readable file beside the second shows that the walk did get there, and that the
// miss is due to the permissions.
TEST_F(SearchTest, FilesTheUserCannotReadAreNotTaken) {
  File("win/locked.ini");
  File("disk1/sub/locked.cfg");
  File("disk1/sub/open.cfg");
  ASSERT_EQ(::chmod((root_ / "win/locked.ini").c_str(), 0), 0);
  ASSERT_EQ(::chmod((root_ / "disk1/sub/locked.cfg").c_str(), 0), 0);
  // The tree must be open to the other user, as a disk's directories are.
  for (auto& entry : std::filesystem::recursive_directory_iterator(root_.path()))
    if (entry.is_directory()) ::chmod(entry.path().c_str(), 0755);
  ::chmod(root_.path().c_str(), 0755);
  ::chmod((root_ / "disk1/sub/open.cfg").c_str(), 0644);
  // The result is a plain bool because an expectation that fails inside the forked child would not
  // reach the parent's test result.
  const int status = AsOrdinaryUser([&] {
    RequestedFiles files = Wanted({"locked.ini", "locked.cfg", "open.cfg"});
    RecordingProgress progress;
    SearchRequestedFiles(files, places_, progress);
    return !files[0].found && !files[1].found && files[2].found;
  });
  EXPECT_EQ(status, 0);
}

TEST(SearchTreeMounts, ARealMountInsideTheTreeIsNotEntered) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  test::TempDir tree;
  ASSERT_TRUE(MakeDirectories(tree / "mnt"));
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A mount namespace of its own, so that nothing outside the child ever sees the mount.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
      ::_exit(3);
    if (::mount("vltest", (tree / "mnt").c_str(), "tmpfs", 0, "size=1m") != 0) ::_exit(3);
    if (!WriteFileAtomically(tree / "mnt/wanted.cfg", "inside")) ::_exit(4);
    const FixedDisks disks = LocalFixedDisks();
    const std::unordered_set<std::string> mounts(disks.mount_points.begin(),
                                                 disks.mount_points.end());
    RequestedFiles files = Wanted({"wanted.cfg"});
    SearchProgress quiet;
    const bool found_across = SearchTree(files, tree.path(), mounts, quiet);
    RequestedFiles again = Wanted({"wanted.cfg"});
    const bool found_inside = SearchTree(again, tree / "mnt/", {}, quiet);
    ::_exit(!found_across && found_inside ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "this machine lets no test mount a file system";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    request_.package_path = dir_ / "VENDLINK.QX_";
    EXPECT_TRUE(CreateDataFile(request_.package_path));
  }
  RequestedFile Found(const std::string& name, size_t bytes) {
    std::string contents(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
      contents[i] = static_cast<char>('a' + i % 26);
    dir_.Write("found/" + name, contents);
    return {name, dir_ / ("found/" + name), true};
  }
  std::string Stored(int section) {
    const std::string out = dir_ / "out";
    std::string bytes;
    if (ExtractSection(request_.package_path, section, out) != ExtractResult::kExtracted)
      return "(none)";
    bytes = ReadWholeFile(out).value_or({});
    return bytes;
  }

  test::TempDir dir_;
  SupportRequest request_;
};

TEST_F(StoreTest, SizesDecideWhatGoesIntoTheDiagnosticFile) {
  request_.req.vendor_files = {"a", "b", "c", "d", "stale"};
  const RequestedFiles files = {Found("fits.cfg", 65530),
                                Found("big.cfg", 65531),
                                Found("empty.cfg", 0),
                                {"missing.cfg", {}, false}};
  StoreRequestedFiles(files, request_);
  const std::array<std::string, 5>& v = request_.req.vendor_files;
  EXPECT_EQ(v[0], dir_ / "found/fits.cfg");
  EXPECT_EQ(v[1], dir_ / "found/big.cfg - Too big.");
  EXPECT_EQ(v[2], dir_ / "found/empty.cfg - Not Found.");
  EXPECT_EQ(v[3], "missing.cfg - Not Found.");
  EXPECT_EQ(v[4], "");
  std::string fits;
  fits = ReadWholeFile(files[0].path).value_or({});
  EXPECT_EQ(Stored(82), fits);
  for (int section : {83, 84, 85, 86})
    EXPECT_EQ(Stored(section), "(none)") << section;
}

TEST_F(StoreTest, AFileThatCannotBeStoredIsNotListedAsSent) {
  // The directory gone does not exist, so the container cannot be written. The file itself is
  // fine, and the list must still not claim that it was sent.
  request_.package_path = dir_ / "gone/VENDLINK.QX_";
  StoreRequestedFiles({Found("fits.cfg", 100)}, request_);
  EXPECT_EQ(request_.req.vendor_files[0], dir_ / "found/fits.cfg - Not Found.");
}

TEST_F(StoreTest, AMissingFileIsNeverTakenFromTheCurrentDirectory) {
  dir_.Write("missing.cfg", "lying about in the current directory");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  // The path is empty while a file of that name lies in the current directory. Opening by bare
  // name would pick up a file that the search did not report.
  StoreRequestedFiles({{"missing.cfg", {}, false}}, request_);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(request_.req.vendor_files[0], "missing.cfg - Not Found.");
  EXPECT_EQ(Stored(82), "(none)");
}

class PrepareTest : public test::VendorDbTest {
 protected:
  void SetUp() override {
    // The product has five places for file names, with gaps between the used ones, so the tests
    // can tell whether gaps are dropped and the order is kept.
    OpenWith({{"vendors", test::VendorLine(1, "Northwind Systems", "help@northwind.example", 4)},
              {"products",
               test::ProductLine(10, 1, "NetWidget 2000", {"hosts", "", "resolv.conf", "", ""})}});
  }
  std::vector<std::string> Names(const RequestedFiles& files) {
    std::vector<std::string> names;
    for (const RequestedFile& f : files)
      names.push_back(f.name);
    return names;
  }
  SupportRequest request_;
};

TEST_F(PrepareTest, TheProductsFilesFromTheDatabase) {
  request_.req.product = "NetWidget 2000";
  EXPECT_EQ(Names(PrepareRequestedFiles(request_, &db_)),
            (std::vector<std::string>{"hosts", "resolv.conf"}));
  request_.req.product = "Unknown";
  // An unknown product and an absent database both give an empty list and no error.
  EXPECT_TRUE(PrepareRequestedFiles(request_, &db_).empty());
  EXPECT_TRUE(PrepareRequestedFiles(request_, nullptr).empty());
}

TEST_F(PrepareTest, ALaunchFilesNamesAreUsedWithoutTheDatabase) {
  request_.req.product = "NetWidget 2000";
  // The product is in the database with other files, so getting these two names back shows that
  // the request's own list wins.
  request_.req.vendor_files = {"", "app.ini", "", "app.log", ""};
  EXPECT_EQ(Names(PrepareRequestedFiles(request_, &db_)),
            (std::vector<std::string>{"app.ini", "app.log"}));
  db_.Close();  // a closed database is never asked: the names come all the same
  EXPECT_EQ(Names(PrepareRequestedFiles(request_, &db_)),
            (std::vector<std::string>{"app.ini", "app.log"}));
}

}  // namespace
}  // namespace vl
