// The LAN directory checks, in their order, with their messages, over real directories.
#include "core/settings/send_method_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/platform/paths.h"
#include "support/temp_home.h"

namespace vl {
namespace {

using C = LanDirectoryCheck;

// The stored numbers 3 and -1 lie just outside the known methods on either side, and both must
// read as "None.", full stop included.
TEST(SendMethodOptions, MethodNames) {
  EXPECT_EQ(SendMethodName(SendMethod::kModem), "Modem");
  EXPECT_EQ(SendMethodName(SendMethod::kInternet), "Internet");
  EXPECT_EQ(SendMethodName(SendMethod::kLan), "LAN");
  EXPECT_EQ(SendMethodName(FromStoredNumber<SendMethod>(3)), "None.");
  EXPECT_EQ(SendMethodName(FromStoredNumber<SendMethod>(-1)), "None.");
}

// A conflict with the data directory is reported before anything is asked about existence: "data"
// in lower case was never created, yet it answers kConflict and not kNotAFullPath. That row also
// shows that the comparison ignores case.
TEST(SendMethodOptions, LanDirectoryChecks) {
  test::TempDir dir;
  const std::string data = dir / "Data";
  ASSERT_TRUE(MakeDirectories(data));
  ASSERT_TRUE(MakeDirectories(dir / "Outbox"));
  // The link gives Data a second name with different text, so its row can answer kConflict only if
  // the check follows links and does not just compare strings.
  ASSERT_EQ(::symlink(data.c_str(), (dir / "DataLink").c_str()), 0);
  // A path that is absolute and exists but is no directory shares the kNotAFullPath answer with a
  // missing path and a relative one.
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
  // The typed text holds printf directives and must come back unchanged, so it may never serve as
  // a format string.
  EXPECT_EQ(LanDirectoryMessage(C::kNotAFullPath, "%s%n"),
            "'%s%n' is not a valid full path name.\nPlease use another one, or use the 'Browse' "
            "button.");
  EXPECT_EQ(LanDirectoryMessage(C::kOk, "x"), "");
}

TEST(SendMethodOptions, InternetAddressChecks) {
  using A = InternetAddressCheck;
  const struct {
    std::string text;
    A want;
  } cases[] = {
      {"vendlink.example.com", A::kOk},
      {"vendlink.example.com:8443", A::kOk},
      {"localhost", A::kOk},
      {"203.0.113.7", A::kOk},
      {"203.0.113.7:443", A::kOk},
      {"[2001:db8::7]", A::kOk},
      {"[2001:db8::7]:8443", A::kOk},
      {"vendlink.example.com.", A::kOk},
      {"", A::kEmpty},
      {"vendlink example.com", A::kSpaces},
      {" vendlink.example.com", A::kSpaces},
      {"vendlink.example.com\t", A::kSpaces},
      {"https://vendlink.example.com", A::kScheme},
      {"http://vendlink.example.com/vendlink", A::kScheme},
      {"vendlink.example.com:0", A::kNotHost},
      {"vendlink.example.com:65536", A::kNotHost},
      {"vendlink.example.com:", A::kNotHost},
      {"vendlink.example.com:84a", A::kNotHost},
      {"vendlink.example.com/vendlink", A::kNotHost},
      {"name@vendlink.example.com", A::kNotHost},
      {"-vendlink.example.com", A::kNotHost},
      {"vendlink..example.com", A::kNotHost},
      {"2001:db8::7", A::kNotHost},
      {"[vendlink.example.com]", A::kNotHost},
      {std::string(64, 'a') + ".example.com", A::kNotHost},
      {std::string(257, 'a'), A::kNotHost},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckInternetAddress(c.text), c.want) << c.text;
}

TEST(SendMethodOptions, InternetDirectoryChecksAndTheUrl) {
  using D = InternetDirectoryCheck;
  // An empty directory is allowed because InternetServiceUrl then puts in "/vendlink".
  EXPECT_EQ(CheckInternetDirectory(""), D::kOk);
  EXPECT_EQ(CheckInternetDirectory("/vendlink"), D::kOk);
  EXPECT_EQ(CheckInternetDirectory("/support/vendlink-2/"), D::kOk);
  EXPECT_EQ(CheckInternetDirectory("/"), D::kOk);
  EXPECT_EQ(CheckInternetDirectory("/vend link"), D::kSpaces);
  EXPECT_EQ(CheckInternetDirectory("vendlink"), D::kNotPath);
  // A parent step, a query or a fragment would change which address the finished URL names, so
  // each is refused even after a leading slash.
  EXPECT_EQ(CheckInternetDirectory("/a/../b"), D::kNotPath);
  EXPECT_EQ(CheckInternetDirectory("/a?b=1"), D::kNotPath);
  EXPECT_EQ(CheckInternetDirectory("/a#b"), D::kNotPath);

  EXPECT_EQ(InternetServiceUrl("vendlink.example.com", ""),
            "https://vendlink.example.com/vendlink");
  // The port stays in the URL and the trailing slash goes: "/support/" becomes "/support".
  EXPECT_EQ(InternetServiceUrl("vendlink.example.com:8443", "/support/"),
            "https://vendlink.example.com:8443/support");
  // "/" differs from an empty directory: it asks for the root, so no path is added and the default
  // is not used.
  EXPECT_EQ(InternetServiceUrl("vendlink.example.com", "/"), "https://vendlink.example.com");

  EXPECT_EQ(InternetAddressMessage(InternetAddressCheck::kOk, "x"), "");
  EXPECT_EQ(InternetDirectoryMessage(InternetDirectoryCheck::kOk, "x"), "");
}

}  // namespace
}  // namespace vl
