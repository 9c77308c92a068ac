/*
 * Checks that files are opened and read only if they are regular, and that each refusal has its
 * wording. One table of paths goes through opening, checking and reading, and the three must
 * agree. Further tests cover the size limit, permissions and the text made from an errno value.
 */
#include "core/platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/hang_guard.h"
#include "support/temp_home.h"

namespace vl {
namespace {

TEST(RegularFile, OnlyRegularFilesAndNeverABlockingOpen) {
  // Set up before the first open, so that an open which blocks on the FIFO does not hold up the
  // test run.
  test::HangGuard guard;
  test::TempDir dir;
  dir.Write("plain", "12345");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((dir / "plain").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "fifo").c_str(), (dir / "fifolink").c_str()), 0);
  struct Case {
    std::string path;
    std::string text;  // "" when the file opens
  } cases[] = {
      {dir / "plain", ""},
      {dir / "link", ""},
      {dir / "missing", "no such file"},
      {dir / "plain/below", "no such file"},
      {dir.path(), "is a directory"},
      // Opened for reading without O_NONBLOCK, a FIFO without a writer would wait for ever.
      {dir / "fifo", "is not a regular file"},
      {dir / "fifolink", "is not a regular file"},
      {"/dev/null", "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RegularFile file(c.path);
    EXPECT_EQ(file.ok(), c.text.empty());
    EXPECT_EQ(file.error().Text(), c.text);
    EXPECT_EQ(CheckRegularFile(c.path).Text(), c.text);
    // Starts with old content to show that a failed read empties the string and does not leave it
    // as it was.
    std::string out = "old";
    EXPECT_EQ(ReadRegularFile(c.path, out, 100), c.text.empty());
    EXPECT_EQ(out, c.text.empty() ? "12345" : "");
  }
}

TEST(RegularFile, ReadsBlockingOnceOpenAndKeepsToTheLimit) {
  test::TempDir dir;
  dir.Write("five", "12345");
  RegularFile file(dir / "five");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.size(), 5);
  // The descriptor must be back in blocking mode after the open, so that later reads through it
  // behave as usual.
  EXPECT_EQ(::fcntl(file.fd(), F_GETFL) & O_NONBLOCK, 0);

  std::string out;
  FileError error;
  // The limit is inclusive: five bytes pass a limit of 5 and fail a limit of 4, with nothing
  // handed over in part.
  EXPECT_TRUE(ReadRegularFile(dir / "five", out, 5, &error));
  EXPECT_FALSE(ReadRegularFile(dir / "five", out, 4, &error));
  EXPECT_EQ(out, "");
  EXPECT_EQ(error.Text(), "is too large");
}

TEST(RegularFile, PermissionDeniedInWords) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  test::TempDir dir;
  dir.Write("secret", "x");
  ASSERT_EQ(::chmod((dir / "secret").c_str(), 0), 0);
  EXPECT_EQ(RegularFile(dir / "secret").error().Text(), "permission denied");
}

TEST(RegularFile, ErrnoTextReadsInsideASentence) {
  EXPECT_EQ(ErrnoText(ENOSPC), "no space left on device");
  // A read error carries its errno value, and the text comes from that, in lower case like the
  // other wordings.
  EXPECT_EQ((FileError{FileProblem::kReadError, EIO}).Text(), "input/output error");
}

}  // namespace
}  // namespace vl
