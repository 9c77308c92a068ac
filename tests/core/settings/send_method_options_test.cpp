// The LAN directory checks, in their order, with their messages, over real directories.
#include "core/settings/send_method_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/platform/paths.h"
#include "support/temp_home.h"

namespace vl {
namespace {

using C = LanDirectoryCheck;

TEST(SendMethodOptions, MethodNames) {
  EXPECT_EQ(SendMethodName(SendMethod::kModem), "Modem");
  EXPECT_EQ(SendMethodName(SendMethod::kInternet), "Internet");
  EXPECT_EQ(SendMethodName(SendMethod::kLan), "LAN");
  EXPECT_EQ(SendMethodName(FromStoredNumber<SendMethod>(3)), "None.");
  EXPECT_EQ(SendMethodName(FromStoredNumber<SendMethod>(-1)), "None.");
}

TEST(SendMethodOptions, LanDirectoryChecks) {
  test::TempDir dir;
  const std::string data = dir / "Data";
  ASSERT_TRUE(MakeDirectories(data));
  ASSERT_TRUE(MakeDirectories(dir / "Outbox"));
  ASSERT_EQ(::symlink(data.c_str(), (dir / "DataLink").c_str()), 0);
  dir.Write("file", "not a directory");
  struct Case {
    std::string text;
    LanDirectoryCheck want;
  } cases[] = {
      {data, C::kConflict},  // even though it exists
      {dir / "data", C::kConflict},
      {data + "/", C::kConflict},
      {dir / "DataLink", C::kConflict},
      {"", C::kEmpty},
      {dir / "missing", C::kNotAFullPath},
      {dir / "file", C::kNotAFullPath},
      {"Outbox", C::kNotAFullPath},
      {dir / "Outbox", C::kOk},
      {dir / "Outbox/", C::kOk},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckLanDirectory(c.text, data), c.want) << c.text;
}

TEST(SendMethodOptions, Messages) {
  EXPECT_EQ(LanDirectoryMessage(C::kConflict, "/srv/x"),
            "'/srv/x' conflicts with program specific directories.\nUsing this directory may "
            "cause your files to become corrupted.");
  EXPECT_EQ(LanDirectoryMessage(C::kEmpty, ""),
            "You have entered an empty directory, please retype\nanother directory or use the "
            "'Browse' button.");
  EXPECT_EQ(LanDirectoryMessage(C::kNotAFullPath, "%s%n"),
            "'%s%n' is not a valid full path name.\nPlease use another one, or use the 'Browse' "
            "button.");
  EXPECT_EQ(LanDirectoryMessage(C::kOk, "x"), "");
}

}  // namespace
}  // namespace vl
