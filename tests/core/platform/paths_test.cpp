#include "core/platform/paths.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace vl {
namespace {

TEST(Paths, EnvironmentChoosesDirectories) {
  test::TempDir dir;
  {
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

TEST(Paths, JoinAndSlashes) {
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a", "/b"), "/a/b");
  EXPECT_EQ(JoinPath("", "b"), "b");
  EXPECT_EQ(WithTrailingSlash("/a"), "/a/");
  EXPECT_EQ(WithTrailingSlash(""), "");
  EXPECT_TRUE(HasDirectoryPart("x/y.ini"));
  EXPECT_FALSE(HasDirectoryPart("VENDLINK.INI"));
}

TEST(Paths, MakeDirectoriesCreatesParents) {
  test::TempDir dir;
  EXPECT_TRUE(MakeDirectories(dir / "a/b/c"));
  EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
  dir.Write("file", "x");
  EXPECT_FALSE(MakeDirectories(dir / "file/sub"));
  EXPECT_TRUE(FileExists(dir / "file"));
  EXPECT_FALSE(FileExists(dir / "a"));
}

}  // namespace
}  // namespace vl
