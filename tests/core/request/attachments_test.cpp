/*
 * Exercises the list of files a user attaches to a request: which paths it takes or refuses, what
 * its messages and status line say, and how the result reaches a RequestInfo. The fixture writes
 * real files of a chosen size into a temporary directory, and its tests hand their paths to an
 * AttachmentList and read back entries, sizes and texts. Verdicts depend on the file system at the
 * moment of the call, so a file has to be written, deleted or given its mode before Add sees it.
 * The closing test needs no files and checks digit grouping alone.
 */
#include "core/request/attachments.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/real_conditions.h"
#include "support/temp_home.h"

namespace vl::test {
namespace {

class AttachmentsTest : public ::testing::Test {
 protected:
  // A file of `size` bytes in the test's directory; its full path.
  std::string File(const std::string& name, size_t size) const {
    dir_.Write(name, std::string(size, 'x'));
    return dir_ / name;
  }
  // Keeps the list's own order, so comparing the result checks the sorting as well as the members.
  static std::vector<std::string> Paths(const AttachmentList& list) {
    std::vector<std::string> out;
    for (const Attachment& a : list.entries())
      out.push_back(a.path);
    return out;
  }

  TempDir dir_;
};

// The limit lies a little under the 64k (65536 bytes) its message names: 65530 bytes are added,
// 65531 are refused.
TEST_F(AttachmentsTest, SizeLimitsAndTheirMessages) {
  AttachmentList list;
  EXPECT_EQ(list.Add(File("largest.bin", 65530)), AttachResult::kAdded);
  const std::string too_large = File("too_large.bin", 65531);
  EXPECT_EQ(list.Add(too_large), AttachResult::kTooLarge);
  EXPECT_EQ(AttachRefusalMessage(AttachResult::kTooLarge, too_large),
            too_large + " is larger than the size limit of 64k for attached files.");
  const std::string empty = File("empty.log", 0);
  EXPECT_EQ(list.Add(empty), AttachResult::kZeroSize);
  EXPECT_EQ(AttachRefusalMessage(AttachResult::kZeroSize, empty), empty + " has a 0 byte size.");
  EXPECT_EQ(list.Add(File("one.txt", 1)), AttachResult::kAdded);
  EXPECT_EQ(list.Add(""), AttachResult::kIgnored);
  EXPECT_EQ(AttachRefusalMessage(AttachResult::kIgnored, "x"), "");
  // Only largest.bin and one.txt count; refused and ignored paths take no place in the list.
  EXPECT_EQ(list.size(), 2u);
}

// What cannot be read as a file of its own is refused with its cause, not as a file of no bytes:
// a file removed after it was chosen, a directory, a device, a pipe (without waiting for a
// writer), a link to a directory, a file the user may not read. A link to a file is that file.
TEST_F(AttachmentsTest, WhatIsNoReadableFileIsRefusedWithItsCause) {
  const std::string gone = File("gone.log", 10);
  ASSERT_EQ(::unlink(gone.c_str()), 0);
  // Nothing opens the writing end, so a plain blocking open for reading would hang the test rather
  // than fail it.
  const std::string fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string dir_link = dir_ / "dir_link";
  std::filesystem::create_directory_symlink(dir_.path(), dir_link);
  const std::string file_link = dir_ / "file_link";
  std::filesystem::create_symlink(File("target.txt", 42), file_link);
  const std::string secret = File("secret.txt", 5);
  ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);  // the way to it stays open to the stranger

  // Each message names the path as it was given, so dir_link appears under its own name and not
  // under that of the directory it points to.
  const struct {
    std::string path;
    FileProblem problem;
    std::string message;
  } cases[] = {
      {gone, FileProblem::kNoSuchFile,
       gone + " cannot be attached: it is no longer there.\n\nIt was moved or deleted after it "
              "was chosen. Attach it again from where it is now."},
      {dir_.path(), FileProblem::kIsDirectory,
       dir_.path() + " cannot be attached: it is a folder.\n\nOnly files can be attached. "
                     "Choose a file."},
      {dir_link, FileProblem::kIsDirectory,
       dir_link + " cannot be attached: it is a folder.\n\nOnly files can be attached. Choose "
                  "a file."},
      {"/dev/null", FileProblem::kNotRegular,
       "/dev/null cannot be attached: it is a device or a pipe, not a file.\n\nOnly files can "
       "be attached. Choose a file."},
      {fifo, FileProblem::kNotRegular,
       fifo + " cannot be attached: it is a device or a pipe, not a file.\n\nOnly files can be "
              "attached. Choose a file."},
      {secret, FileProblem::kPermissionDenied,
       secret + " cannot be attached: you may not read it (permission denied).\n\nAsk its "
                "owner to let you read it, or attach a copy you may read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Root can read a file of mode 0, so the permission case needs an identity without that power.
    // The guard's scope is one pass of the loop, which ends it before the size check below.
    test::ActingAsStranger stranger;
    AttachmentList list;
    FileError problem;
    EXPECT_EQ(list.Add(c.path, &problem), AttachResult::kUnreadable);
    EXPECT_EQ(problem.problem, c.problem);
    EXPECT_EQ(AttachRefusalMessage(AttachResult::kUnreadable, c.path, problem), c.message);
    EXPECT_TRUE(list.empty());
  }
  // The link is followed: 42 is the size of target.txt, not the length of the path stored in the
  // link.
  EXPECT_EQ(AttachableFileSize(file_link), 42);
}

TEST_F(AttachmentsTest, AtMostFiveAndTheRestIgnoredWithoutAMessage) {
  AttachmentList list;
  std::vector<AttachResult> results;
  for (int i = 1; i <= 7; ++i)
    results.push_back(list.Add(File("f" + std::to_string(i) + ".txt", size_t(i) * 100)));
  EXPECT_EQ(results, (std::vector<AttachResult>{AttachResult::kAdded, AttachResult::kAdded,
                                                AttachResult::kAdded, AttachResult::kAdded,
                                                AttachResult::kAdded, AttachResult::kIgnored,
                                                AttachResult::kIgnored}));
  EXPECT_TRUE(list.full());
  // The five accepted files hold 100 + 200 + 300 + 400 + 500 bytes; the ignored sixth and seventh
  // add nothing.
  EXPECT_EQ(list.StatusText(), "5 Files Selected, 1,500 bytes.");
  // Even a file already listed is ignored once the list is full.
  EXPECT_EQ(list.Add(dir_ / "f1.txt"), AttachResult::kIgnored);
  // Indexes start at 0, so this takes out f5.txt with its 500 bytes and leaves 1,000.
  ASSERT_TRUE(list.Remove(4));
  EXPECT_FALSE(list.full());
  EXPECT_EQ(list.StatusText(), "4 Files Selected, 1,000 bytes.");
  // With four entries left, index 4 is past the end: the call reports false and removes nothing.
  EXPECT_FALSE(list.Remove(4));
  list.Clear();
  EXPECT_EQ(list.StatusText(), "No files selected.");
}

TEST_F(AttachmentsTest, SortedIgnoringCaseAndEachPathOnce) {
  AttachmentList list;
  const std::string b = File("b.txt", 3), upper_a = File("A.txt", 2), a = File("a.txt", 1),
                    c = File("C.txt", 4);
  // The second b is reported as added too, yet makes no new entry: the sizes 3 + 2 + 1 + 4 give 10
  // only if b.txt counts once.
  for (const std::string& path : {c, b, upper_a, a, b})
    EXPECT_EQ(list.Add(path), AttachResult::kAdded) << path;
  // Names that differ only in case are two files here.
  EXPECT_EQ(Paths(list), (std::vector<std::string>{upper_a, a, b, c}));
  EXPECT_EQ(list.TotalSize(), 10);

  // The same file again takes the size it has now.
  dir_.Write("b.txt", "longer");
  EXPECT_EQ(list.Add(b), AttachResult::kAdded);
  EXPECT_EQ(list.size(), 4u);
  // Index 2 is the place of b.txt after A.txt and a.txt; its size went from 3 to the 6 bytes of
  // "longer".
  EXPECT_EQ(list.entries()[2], (Attachment{b, 6}));
}

TEST_F(AttachmentsTest, ARelativePathIsMadeFull) {
  File("notes.txt", 7);
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  AttachmentList list;
  EXPECT_EQ(list.Add("notes.txt"), AttachResult::kAdded);
  // The working directory belongs to the whole process. It is put back before the ASSERT, which
  // would leave the test at once and strand later tests in dir_.
  std::filesystem::current_path(old);
  ASSERT_EQ(list.size(), 1u);
  // Compared as paths, element by element, so a doubled separator makes no difference.
  EXPECT_EQ(std::filesystem::path(list.entries()[0].path),
            std::filesystem::path(dir_.path()) / "notes.txt");
}

TEST_F(AttachmentsTest, StoringFillsTheUserFilesInListOrder) {
  AttachmentList list;
  list.Add(File("z.log", 1));
  list.Add(File("m.log", 1));
  RequestInfo req;
  // All five slots start filled, to show that the three without an attachment are emptied rather
  // than left with old names.
  req.user_files = {"old1", "old2", "old3", "old4", "old5"};
  StoreAttachments(list, req);
  EXPECT_EQ(req.user_files,
            (std::array<std::string, 5>{dir_ / "m.log", dir_ / "z.log", "", "", ""}));
}

TEST(Attachments, ThousandsSeparators) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0"},           {999, "999"},        {1000, "1,000"},
      {65530, "65,530"},  {548123, "548,123"}, {1234567, "1,234,567"},
      {100000, "100,000"}};
  for (const auto& [number, text] : cases)
    EXPECT_EQ(WithThousandsSeparators(number), text);
}

}  // namespace
}  // namespace vl::test
