/*
 * Checks the writer that builds a container in memory and puts it on disk with a commit. New
 * starts from an empty container and Open from an existing file; the steps then change the bytes
 * held by the writer, and Commit or CommitAs writes them out. The tests hold this against the
 * operations on paths, which must give the same bytes, and check that a failed step changes
 * nothing and leaves its reason in error(). The directory listings show that no temporary files
 * remain.
 */
#include "core/diagnostics/container_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "support/confirmation_numbers.h"
#include "support/dir_listing.h"
#include "support/temp_home.h"

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;

// Both ways of building a package must stamp the same moment, or their bytes could not be
// compared.
const LocalMoment kMoment{{2026, 10, 31}, 14, 5, 9};

// Makes a copy. The span from bytes() views memory of the writer, so a state to compare with later
// has to be taken out of it before the next step.
std::string AsText(std::span<const uint8_t> b) {
  return {b.begin(), b.end()};
}

class Writer : public ::testing::Test {
 protected:
  // Both files show up in the directory listings that the tests expect.
  void SetUp() override {
    dir_.Write("letter", "Dear vendor,\r\n");
    dir_.Write("user.log", "log lines");
  }
  test::TempDir dir_;
  FixedClock clock_{kMoment};
};

TEST_F(Writer, AWholePackageIsWrittenOnceAndReadsAsTheSingleOperationsWouldMakeIt) {
  const std::string path = dir_ / "PKG";
  ContainerWriter w = ContainerWriter::New(path);
  ASSERT_TRUE(w.ok());
  ASSERT_TRUE(w.WriteSection(1, Bytes(84, 'd'), clock_));
  ASSERT_TRUE(w.StoreFileAsSection(87, dir_ / "user.log", clock_));
  ASSERT_EQ(w.AppendPart(dir_ / "letter", PartRequest{}, test::Conf("6AVP0001")),
            AppendResult::kDone);
  EXPECT_FALSE(FileExists(path)) << "nothing is written before the commit";
  ASSERT_TRUE(w.Commit());

  // The same package, step by step through the operations on paths.
  const std::string steps = dir_ / "STEPS";
  ASSERT_TRUE(CreateDataFile(steps));
  ASSERT_TRUE(WriteSection(steps, 1, Bytes(84, 'd'), clock_));
  ASSERT_TRUE(StoreFileAsSection(steps, 87, dir_ / "user.log", clock_));
  ASSERT_EQ(AppendPart(steps, dir_ / "letter", PartRequest{}, test::Conf("6AVP0001")),
            AppendResult::kDone);
  // Equal bytes cover the directory entries, stamps, compressed data and trailer at once.
  EXPECT_EQ(dir_.Read("PKG"), dir_.Read("STEPS"));
  EXPECT_EQ(test::NamesIn(dir_.path()),
            (std::vector<std::string>{"PKG", "STEPS", "letter", "user.log"}));

  // Opened again, it reads what it holds.
  ContainerWriter again = ContainerWriter::Open(path);
  ASSERT_TRUE(again.ok());
  Bytes record(84);
  ASSERT_TRUE(again.ReadSection(1, record));
  EXPECT_EQ(record, Bytes(84, 'd'));
  // Section 1 went in first and has entry 0, so section 87 has entry 1.
  EXPECT_EQ(again.FindSection(87), 1);
  EXPECT_EQ(again.FindSection(88), -1);
}

TEST_F(Writer, AFailedStepLeavesTheBytesAsTheyWere) {
  ContainerWriter w = ContainerWriter::New(dir_ / "PKG");
  ASSERT_TRUE(w.WriteSection(1, Bytes(84, 'd'), clock_));
  // With a part already appended, a failed step has to leave the trailer as it was, and not just
  // the sections.
  ASSERT_EQ(w.AppendPart(dir_ / "letter", PartRequest{}, std::nullopt), AppendResult::kDone);
  const std::string before = AsText(w.bytes());

  // The steps are lambdas without captures, since only those convert to a plain function pointer;
  // they get the writer and the folder as arguments. The error is the end of the expected message,
  // because the path in front of it differs from run to run.
  struct Case {
    const char* what;
    bool (*step)(ContainerWriter&, const test::TempDir&);
    std::string error;
  } cases[] = {
      {"a missing file to store",
       [](ContainerWriter& c, const test::TempDir& d) {
         return c.StoreFileAsSection(88, d / "missing").ok();
       },
       "missing: no such file"},
      {"an empty file to store",
       [](ContainerWriter& c, const test::TempDir& d) {
         d.Write("empty", "");
         return c.StoreFileAsSection(88, d / "empty").ok();
       },
       "empty: is empty"},
      {"a file too large for a section",
       [](ContainerWriter& c, const test::TempDir& d) {
         d.Write("large", std::string(65536, 'x'));
         return c.StoreFileAsSection(88, d / "large").ok();
       },
       "large: is 65536 bytes; a section holds at most 65535"},
      {"a directory to store",
       [](ContainerWriter& c, const test::TempDir& d) {
         // Drops the last character of the path, which still names the folder itself and so
         // reaches the check for a directory.
         return c.StoreFileAsSection(88, d.path().substr(0, d.path().size() - 1)).ok();
       },
       ": is a directory"},
      {"type 0",
       [](ContainerWriter& c, const test::TempDir&) { return c.WriteSection(0, {}).ok(); },
       "section type 0 is not a 16-bit number other than 0"},
      {"a missing letter",
       [](ContainerWriter& c, const test::TempDir& d) {
         return c.AppendPart(d / "gone", PartRequest{}, std::nullopt) == AppendResult::kDone;
       },
       "gone: no such file"},
  };
  // One writer serves all cases, so each also shows that the failure before it did not make the
  // writer unusable and that error() now gives the newer reason.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.step(w, dir_));
    EXPECT_TRUE(w.error().ends_with(c.error)) << w.error();
    EXPECT_EQ(AsText(w.bytes()), before);
  }
}

TEST_F(Writer, TheDirectoryFullIsSaid) {
  ContainerWriter w = ContainerWriter::New(dir_ / "PKG");
  // Fills the directory with sections of three bytes each; what runs out is the entries, not the
  // space for data.
  for (int type = 1; type <= 92; ++type)
    ASSERT_TRUE(w.WriteSection(type, Bytes(3, 1), clock_));
  const std::string before = AsText(w.bytes());
  EXPECT_FALSE(w.WriteSection(93, Bytes(3, 1), clock_));
  EXPECT_EQ(w.error(), "all 92 section entries are in use");
  EXPECT_EQ(AsText(w.bytes()), before);
}

TEST_F(Writer, SectionsCompressedTogetherMatchThemOneByOneAndGoInWholeOrNotAtAll) {
  // Differing lengths and contents, so that a stream put under the wrong type shows; type 1 is
  // there before and is replaced.
  std::vector<Bytes> contents;
  // The lengths run from 500 to 15500 in steps of 3000, and both the step (i + 7) and the modulus
  // (11 + i) change with i, so no two contents share a pattern.
  for (int i = 0; i < 6; ++i) {
    Bytes b(static_cast<size_t>(500 + 3000 * i));
    for (size_t k = 0; k < b.size(); ++k)
      b[k] = static_cast<uint8_t>((k * (i + 7)) % (11 + i));
    contents.push_back(std::move(b));
  }
  std::vector<ContainerWriter::NewSection> sections;
  for (size_t i = 0; i < contents.size(); ++i)
    sections.push_back({static_cast<int>(i) + 1, contents[i]});

  ContainerWriter together = ContainerWriter::New(dir_ / "A");
  ContainerWriter one_by_one = ContainerWriter::New(dir_ / "B");
  // Both writers hold an old section 1, so the batch must replace an entry and append new ones in
  // the same order as the single writes.
  ASSERT_TRUE(together.WriteSection(1, Bytes(40, 'o'), clock_));
  ASSERT_TRUE(one_by_one.WriteSection(1, Bytes(40, 'o'), clock_));
  ASSERT_TRUE(together.WriteSections(sections, clock_));
  for (const auto& s : sections)
    ASSERT_TRUE(one_by_one.WriteSection(s.type, s.data, clock_));
  EXPECT_EQ(AsText(together.bytes()), AsText(one_by_one.bytes()));
  EXPECT_TRUE(together.WriteSections({}, clock_)) << "no sections is nothing to do";

  // In the first case types 1 to 90 are taken, so 91 and 92 get the last two entries and 93 finds
  // none. In the second the directory is empty and the third type is out of range. Either way the
  // failing index is 2, counted from 0.
  struct Case {
    const char* what;
    int first_free;  // sections 1 .. first_free - 1 are taken before
    int bad_type;    // put in as the third section's type when not 0
    size_t failed;
    std::string error;
  } cases[] = {
      {"no room in the directory for the third", 91, 0, 2, "all 92 section entries are in use"},
      {"a type that is no section's", 1, 70000, 2,
       "section type 70000 is not a 16-bit number other than 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ContainerWriter w = ContainerWriter::New(dir_ / "C");
    for (int type = 1; type < c.first_free; ++type)
      ASSERT_TRUE(w.WriteSection(type, Bytes(3, 1), clock_));
    const std::string before = AsText(w.bytes());
    std::vector<ContainerWriter::NewSection> three;
    for (int i = 0; i < 3; ++i)
      three.push_back({c.first_free + i, contents[static_cast<size_t>(i)]});
    if (c.bad_type) three[2].type = c.bad_type;
    // Not an index into three, so a call that leaves it unset is noticed.
    size_t failed = 99;
    EXPECT_FALSE(w.WriteSections(three, clock_, &failed));
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(w.error(), c.error);
    // The first two sections were fine by themselves, yet they must not stay once the third has
    // failed.
    EXPECT_EQ(AsText(w.bytes()), before);
  }
}

TEST_F(Writer, OpenNeedsARegularFileWithAHead) {
  dir_.Write("short", std::string(100, 'x'));
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {dir_ / "missing", dir_ / "missing: no such file"},
      {dir_ / "short", dir_ / "short: not a diagnostic file (shorter than the 2754-byte head)"},
  };
  for (const auto& c : cases) {
    ContainerWriter w = ContainerWriter::Open(c.path);
    // Once opening has failed, the writer refuses sections and commits alike, so a caller that
    // misses ok() cannot overwrite the file.
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(w.error(), c.error);
    EXPECT_FALSE(w.WriteSection(1, Bytes(84, 'd')));
    EXPECT_FALSE(w.Commit());
  }
  EXPECT_EQ(dir_.Read("short"), std::string(100, 'x'));
}

TEST_F(Writer, ACommitNeverReplacesWhenToldNotTo) {
  dir_.Write("PKG", "someone else's package");
  ContainerWriter w = ContainerWriter::New(dir_ / "PKG");
  // New says nothing about a file already at the path; it is the commit that finds it and gives
  // EEXIST.
  EXPECT_EQ(w.Commit(ReplaceMode::kKeepExisting).code(), EEXIST);
  EXPECT_EQ(dir_.Read("PKG"), "someone else's package");
  // The refused commit does not use up the writer: the same bytes can go to another name, and
  // path() then gives that name.
  ASSERT_TRUE(w.CommitAs(dir_ / "PKG2", ReplaceMode::kKeepExisting));
  EXPECT_EQ(w.path(), dir_ / "PKG2");
  EXPECT_EQ(dir_.Read("PKG2").size(), 2754u);
  EXPECT_EQ(test::NamesIn(dir_.path()),
            (std::vector<std::string>{"PKG", "PKG2", "letter", "user.log"}));
}

TEST_F(Writer, AFullDiskAtTheCommitLeavesTheOldFile) {
  const std::string path = dir_ / "PKG";
  ASSERT_TRUE(CreateDataFile(path));
  const std::string before = dir_.Read("PKG");
  bool written = true;
  {
    // The head takes 2754 of the 3000 bytes, which leaves 246. The part alone needs 477, the
    // letter's 14 and the trailer's 463.
    test::FileSizeLimit limit(3000);
    // The append is tried only after the section write has failed, so written becomes false only
    // when both are refused.
    written = WriteSection(path, 80, Bytes(5000, 'r'), clock_) ||
              AppendPart(path, dir_ / "letter", PartRequest{}, std::nullopt) == AppendResult::kDone;
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(dir_.Read("PKG"), before);
  EXPECT_EQ(test::NamesIn(dir_.path()), (std::vector<std::string>{"PKG", "letter", "user.log"}));
}

}  // namespace
}  // namespace vl
