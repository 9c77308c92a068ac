/*
 * Exercises atomic writing and whole-file reading on real files in a temporary directory. The
 * write tests share one pattern: put a known text in place, let a second write succeed or make it
 * fail, then look at the content, the mode and the number of directory entries. The count shows
 * whether a temporary file stayed behind. Failures are provoked through the file system itself, by
 * a folder in the way, a read-only directory or a file-size limit.
 */
#include "core/platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_home.h"

namespace vl {
namespace {

// Counts the entries directly in `dir`, folders included, without going down into them.
size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir))
    ++n;
  return n;
}

// Gives the permission bits without the file type. A failed stat gives 0, so a missing file fails
// the comparisons below.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AtomicFile, ANewFileIsPrivateAndAReplacedOneKeepsItsMode) {
  test::TempDir dir;
  std::string path = dir / "a.ini";
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test.
  const mode_t mask = ::umask(0);  // even where the user's mask would allow more
  const bool written = WriteFileAtomically(path, "first");
  ::umask(mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(ModeOf(path), 0600u);
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomically(path, "second"));
  EXPECT_EQ(dir.Read("a.ini"), "second");
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(FilesIn(dir.path()), 1u) << "no temporary file is left behind";
}

TEST(AtomicFile, AReplacementThatCannotBeCommittedSaysWhy) {
  test::TempDir dir;
  ::mkdir((dir / "a.ini").c_str(), 0700);  // a folder in the way stops even the superuser
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(dir / "a.ini", "text", &error));
  EXPECT_EQ(error, "Is a directory");
  // The one entry is the blocking folder itself; a forgotten temporary would make it two.
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(AtomicFile, FailedWriteLeavesOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  test::TempDir dir;
  std::string path = dir / "a.ini";
  // The file has to exist before the directory loses its write permission. That permission is
  // given back before the last read, which also lets the directory be cleaned up.
  ASSERT_TRUE(WriteFileAtomically(path, "keep me"));
  ::chmod(dir.path().c_str(), 0500);
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(path, "lost", &error));
  EXPECT_FALSE(error.empty());
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(dir.Read("a.ini"), "keep me");
}

TEST(AtomicFile, FullDiskLeavesOldFile) {
  // A file-size limit makes the write fail as a full disk would (EFBIG instead of ENOSPC).
  test::TempDir dir;
  std::string path = dir / "a.ini";
  ASSERT_TRUE(WriteFileAtomically(path, "keep me"));
  bool written;
  {
    // The limit starts after the first write, since "keep me" is already longer than 4 bytes, and
    // its block ends before the results are checked.
    test::FileSizeLimit limit(4);
    written = WriteFileAtomically(path, "a much longer text that does not fit");
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(dir.Read("a.ini"), "keep me");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(AtomicFile, ReadWholeFileOfMissingFileDirectoryOrFifoFails) {
  test::TempDir dir;
  std::string out = "junk";
  EXPECT_FALSE(ReadWholeFile(dir / "missing", out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(ReadWholeFile(dir.path(), out));
  // A FIFO with no writer would block an ordinary open for ever.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(ReadWholeFile(dir / "fifo", out));
}

}  // namespace
}  // namespace vl
