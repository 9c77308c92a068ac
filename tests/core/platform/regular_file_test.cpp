/*
 * Checks that regular files alone are opened, directly or through a symbolic link, and that other
 * paths are refused with a short text instead of a wait. The constructor, CheckRegularFile and
 * ReadRegularFile are held to the same text for each path. The remaining tests cover the state of
 * the open descriptor, the size limit and the wording of errors.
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
  test::HangGuard guard;
  test::TempDir dir;
  dir.Write("plain", "12345");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((dir / "plain").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "fifo").c_str(), (dir / "fifolink").c_str()), 0);
  // "plain/below" leads through a file as if it were a folder, which the system reports
  // differently from a missing name, yet both read "no such file".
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
    const Result<std::string> read = ReadRegularFile(c.path, 100);
    EXPECT_EQ(read.ok(), c.text.empty());
    EXPECT_EQ(read.value_or({}), c.text.empty() ? "12345" : "");
    EXPECT_EQ(read.message(), c.text);
  }
}

TEST(RegularFile, ReadsBlockingOnceOpenAndKeepsToTheLimit) {
  test::TempDir dir;
  dir.Write("five", "12345");
  RegularFile file(dir / "five");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.size(), 5);
  // The flag that keeps the open from waiting must be cleared afterwards. A failed fcntl gives -1,
  // which has every bit set, and so fails here too.
  EXPECT_EQ(::fcntl(file.fd(), F_GETFL) & O_NONBLOCK, 0);

  // The limit is inclusive: five bytes pass a limit of 5, while a limit of 4 is an error and not a
  // shortened text.
  EXPECT_EQ(ReadRegularFile(dir / "five", 5).value_or({}), "12345");
  const Result<std::string> over = ReadRegularFile(dir / "five", 4);
  EXPECT_EQ(over.code_as<FileProblem>(), FileProblem::kTooLarge);
  EXPECT_EQ(over.message(), "is too large");
}

TEST(RegularFile, PermissionDeniedInWords) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  test::TempDir dir;
  dir.Write("secret", "x");
  ASSERT_EQ(::chmod((dir / "secret").c_str(), 0), 0);
  EXPECT_EQ(RegularFile(dir / "secret").error().Text(), "permission denied");
}

TEST(RegularFile, ErrnoTextReadsInsideASentence) {
  // The system's own message starts with a capital letter; here it is lowered.
  EXPECT_EQ(ErrnoText(ENOSPC), "no space left on device");
  EXPECT_EQ((FileError{FileProblem::kReadError, EIO}).Text(), "input/output error");
}

}  // namespace
}  // namespace vl
