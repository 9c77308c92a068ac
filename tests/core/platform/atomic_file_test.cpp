/*
 * Checks that WriteFileAtomically either replaces a file whole or leaves the old one as it was,
 * and that the returned Status carries the errno value and its text. The tests look at contents,
 * permission bits and the number of directory entries, where a forgotten temporary file would show
 * as a second entry. Failures are forced by a folder in the target's place, a read-only directory
 * and a file-size limit. ReadWholeFile is tested last, on things that are not ordinary files.
 */
#include "core/platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/temp_home.h"

namespace vl {
namespace {

// Counts direct entries, folders included, so a folder standing in the target's place makes one.
size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir))
    ++n;
  return n;
}

// Keeps the permission bits without the file type; a failed stat gives 0, which matches none of
// the modes expected here.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AtomicFile, ANewFileIsPrivateAndAReplacedOneKeepsItsMode) {
  test::TempDir dir;
  std::string path = dir / "a.ini";
  // The mask belongs to the whole process, so it is put back before the ASSERT, which may leave
  // the test early.
  const mode_t mask = ::umask(0);  // even where the user's mask would allow more
  const Status written = WriteFileAtomically(path, "first");
  ::umask(mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(ModeOf(path), 0600u);
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomically(path, "second"));
  EXPECT_EQ(dir.Read("a.ini"), "second");
  // 0640 differs from the 0600 of a new file, so it can only have been carried over from the
  // replaced one.
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(FilesIn(dir.path()), 1u) << "no temporary file is left behind";
}

TEST(AtomicFile, AReplacementThatCannotBeCommittedSaysWhy) {
  test::TempDir dir;
  ::mkdir((dir / "a.ini").c_str(), 0700);  // a folder in the way stops even the superuser
  const Status written = WriteFileAtomically(dir / "a.ini", "text");
  EXPECT_EQ(written.error(), (Error{EISDIR, "Is a directory"}));
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(AtomicFile, FailedWriteLeavesOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  test::TempDir dir;
  std::string path = dir / "a.ini";
  ASSERT_TRUE(WriteFileAtomically(path, "keep me"));
  ::chmod(dir.path().c_str(), 0500);
  // The old file itself is still writable; what mode 0500 forbids is making a new entry beside it.
  const Status written = WriteFileAtomically(path, "lost");
  EXPECT_EQ(written.code(), EACCES);
  EXPECT_FALSE(written.message().empty());
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(dir.Read("a.ini"), "keep me");
}

TEST(AtomicFile, FullDiskLeavesOldFile) {
  // A file-size limit makes the write fail as a full disk would (EFBIG instead of ENOSPC).
  test::TempDir dir;
  std::string path = dir / "a.ini";
  ASSERT_TRUE(WriteFileAtomically(path, "keep me"));
  // Declared outside the block so that the limit is gone before the result is checked.
  Status written = Ok();
  {
    test::FileSizeLimit limit(4);
    written = WriteFileAtomically(path, "a much longer text that does not fit");
  }
  EXPECT_EQ(written.code(), EFBIG);
  EXPECT_EQ(dir.Read("a.ini"), "keep me");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(AtomicFile, ReadWholeFileOfMissingFileDirectoryOrFifoFails) {
  test::TempDir dir;
  EXPECT_EQ(ReadWholeFile(dir / "missing").code(), ENOENT);
  EXPECT_EQ(ReadWholeFile(dir.path()).code(), EISDIR);
  // A FIFO with no writer would block an ordinary open for ever.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadWholeFile(dir / "fifo").code(), EINVAL);
  dir.Write("five", "12345");
  EXPECT_EQ(ReadWholeFile(dir / "five").value_or({}), "12345");
}

}  // namespace
}  // namespace vl
