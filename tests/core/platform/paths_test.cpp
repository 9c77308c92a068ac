/*
 * Checks where the program looks for its directories and how path strings are joined, split and
 * created. The directory tests set environment variables through scoped objects and then ask for
 * the result. A variable of the program's own wins over the XDG variable, which wins over the home
 * directory; with HOME empty too, the password database decides. An empty variable counts as
 * unset. Every variable that takes part has to be set, or the user's real environment would show
 * through.
 */
#include "core/platform/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

#include "support/temp_home.h"

namespace vl {
namespace {

TEST(Paths, EnvironmentChoosesDirectories) {
  test::TempDir dir;
  {
    // These two live in an inner block, so they are gone before the same variables are set to
    // empty below.
    test::ScopedEnv a("VENDLINK_WINDIR", dir / "win");
    test::ScopedEnv b("VENDLINK_HOME", dir / "home");
    EXPECT_EQ(WindowsDirectory(), dir / "win/");
    EXPECT_EQ(ModuleDirectory(), dir / "home/");
  }
  test::ScopedEnv a("VENDLINK_WINDIR", "");
  test::ScopedEnv b("VENDLINK_HOME", "");
  test::ScopedEnv c("XDG_CONFIG_HOME", dir / "cfg");
  test::ScopedEnv d("XDG_DATA_HOME", "");
  test::ScopedEnv e("HOME", dir / "user");
  EXPECT_EQ(WindowsDirectory(), dir / "cfg/vendlink/");
  EXPECT_EQ(ModuleDirectory(), dir / "user/.local/share/vendlink/");
}

// With HOME unset the home directory comes from the password database, never from a shared
// directory such as /tmp that another user could have prepared.
TEST(Paths, WithoutHomeThePasswordDatabaseTellsIt) {
  const passwd* me = ::getpwuid(::getuid());
  if (!me) GTEST_SKIP() << "this user has no entry in the password database";
  // Copied at once, because getpwuid returns static storage that a later call may overwrite.
  const std::string own = me->pw_dir;
  test::ScopedEnv a("VENDLINK_WINDIR", "");
  test::ScopedEnv b("VENDLINK_HOME", "");
  test::ScopedEnv c("XDG_CONFIG_HOME", "");
  test::ScopedEnv d("XDG_DATA_HOME", "");
  test::ScopedEnv e("HOME", "");
  EXPECT_EQ(HomeDirectory(), own);
  EXPECT_EQ(WindowsDirectory(), JoinPath(own, ".config/vendlink/"));
  EXPECT_EQ(ModuleDirectory(), JoinPath(own, ".local/share/vendlink/"));
}

TEST(Paths, AUserWithoutAnEntryHasNoHome) {
  // Counts up from a high number until the database knows no such user, so the test does not
  // depend on the machine's accounts.
  uid_t unknown = 2000000000;
  while (::getpwuid(unknown))
    ++unknown;
  EXPECT_EQ(PasswordDatabaseHome(unknown), "");
}

TEST(Paths, RelativeVariablesAreSettledAgainstTheStartDirectory) {
  struct Case {
    const char* name;
    const char* value;
    // The wanted value is the start directory followed by the relative one. A leading "./" is
    // dropped, and "." alone gives "/start/", but ".." stays as written. An absolute value is left
    // alone.
    std::string want;
  } cases[] = {
      {"VENDLINK_HOME", "home", "/start/home"},
      {"VENDLINK_WINDIR", "./cfg/win/", "/start/cfg/win/"},
      {"VENDLINK_SHARE_DIR", "../share", "/start/../share"},
      {"XDG_CONFIG_HOME", ".", "/start/"},
      {"XDG_DATA_HOME", "/already/absolute", "/already/absolute"},
      {"XDG_RUNTIME_DIR", "run", "/start/run"},
      {"HOME", "me", "/start/me"},
  };
  // Held by pointer so that the settings outlive the loop that makes them and stay in force until
  // the test ends.
  std::vector<std::unique_ptr<test::ScopedEnv>> env;
  for (const Case& c : cases)
    env.push_back(std::make_unique<test::ScopedEnv>(c.name, c.value));
  MakePathVariablesAbsolute("/start/");
  // A second loop, because one call settles the variables together and the results exist only
  // after it.
  for (const Case& c : cases)
    EXPECT_EQ(std::getenv(c.name), c.want) << c.name;
  EXPECT_EQ(ModuleDirectory(), "/start/home/");
  EXPECT_EQ(WindowsDirectory(), "/start/cfg/win/");
}

TEST(Paths, JoinAndSlashes) {
  EXPECT_EQ(AbsoluteAgainst("x/y", "/s/"), "/s/x/y");
  EXPECT_EQ(AbsoluteAgainst("/x", "/s/"), "/x");
  // An empty path stays empty and does not turn into the start directory, just as an empty string
  // gets no trailing slash below. This keeps "unset" recognisable.
  EXPECT_EQ(AbsoluteAgainst("", "/s/"), "");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a", "/b"), "/a/b");
  EXPECT_EQ(JoinPath("", "b"), "b");
  EXPECT_EQ(WithTrailingSlash("/a"), "/a/");
  EXPECT_EQ(WithTrailingSlash(""), "");
  EXPECT_TRUE(HasDirectoryPart("x/y.ini"));
  EXPECT_FALSE(HasDirectoryPart("VENDLINK.INI"));
  // A file's folder is always one that can be opened, also for a bare name or a file under /.
  for (const auto& [path, parent, base] : {std::tuple{"/a/b/c.ini", "/a/b/", "c.ini"},
                                           {"/c.ini", "/", "c.ini"},
                                           {"c.ini", "./", "c.ini"},
                                           {"a/", "a/", ""}}) {
    // A path ending in a slash is its own parent and has an empty base name.
    EXPECT_EQ(ParentDirectory(path), parent) << path;
    EXPECT_EQ(BaseName(path), base) << path;
  }
}

TEST(Paths, MakeDirectoriesCreatesParents) {
  test::TempDir dir;
  const mode_t mask = ::umask(0);  // even where the user's mask would allow more
  EXPECT_TRUE(MakeDirectories(dir / "a/b/c"));
  ::umask(mask);
  EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
  // The parents made on the way must be as private as the last level, so each is checked.
  for (const char* level : {"a", "a/b", "a/b/c"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / level).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << level;
  }
  dir.Write("file", "x");
  // A plain file in the middle of the path makes the call fail, and the file must survive it.
  EXPECT_FALSE(MakeDirectories(dir / "file/sub"));
  EXPECT_TRUE(FileExists(dir / "file"));
  // A directory does not count as a file here, although the path exists.
  EXPECT_FALSE(FileExists(dir / "a"));
}

}  // namespace
}  // namespace vl
