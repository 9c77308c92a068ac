/*
 * Checks a writer that collects its content in a hidden temporary file beside the target and gives
 * it the final name at the commit. The tests follow that order of construction, Write and Commit,
 * and look at the directory listing in between and afterwards. A writer destroyed without a commit
 * takes its temporary along. The cleanup of temporaries left by killed processes is tested last,
 * next to a writer that is still at work.
 */
#include "core/platform/staged_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "support/dir_listing.h"
#include "support/temp_home.h"

namespace vl {
namespace {

// A failed stat gives 0, which matches none of the modes expected below.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(StagedFile, TheFinalNameAppearsOnlyAtTheCommit) {
  test::TempDir dir;
  const std::string path = dir / "6AVP-001.02S";
  {
    StagedFile out(path);
    ASSERT_TRUE(out.ok());
    // The temporary has to be in the target's own directory, since a rename works only within one
    // file system.
    EXPECT_EQ(out.temp_path().substr(0, dir.path().size()), dir.path()) << "beside the final name";
    const std::string temp = out.temp_path().substr(dir.path().size());
    EXPECT_TRUE(IsTemporaryName(temp)) << temp;
    // The prefix is a dot, the 12 characters of the name and the 7 of ".vltmp-", together 20. What
    // follows differs from run to run, so it is left to IsTemporaryName.
    EXPECT_EQ(temp.substr(0, 20), ".6AVP-001.02S.vltmp-");
    ASSERT_TRUE(out.Write("whole"));
    EXPECT_EQ(test::NamesIn(dir.path()), (std::vector<std::string>{temp}));
    ASSERT_TRUE(out.Commit());
  }
  EXPECT_EQ(test::NamesIn(dir.path()), (std::vector<std::string>{"6AVP-001.02S"}));
  EXPECT_EQ(dir.Read("6AVP-001.02S"), "whole");
  EXPECT_EQ(ModeOf(path), 0600u) << "new files are private";

  {
    // The target already exists here, so this also shows that dropping a writer does not touch the
    // file it was meant to replace.
    StagedFile dropped(path);
    ASSERT_TRUE(dropped.Write("never seen"));
  }
  EXPECT_EQ(dir.Read("6AVP-001.02S"), "whole");
  EXPECT_EQ(test::NamesIn(dir.path()), (std::vector<std::string>{"6AVP-001.02S"}))
      << "an uncommitted temporary goes with its writer";
}

TEST(StagedFile, ReplacesKeepingTheModeOrRefusesToReplace) {
  test::TempDir dir;
  const std::string path = dir / "file";
  dir.Write("file", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  StagedFile keep(path);
  ASSERT_TRUE(keep.Write("new"));
  // With kKeepExisting an existing target makes the commit itself fail. The Write before it
  // succeeds, as it goes to the temporary.
  EXPECT_FALSE(keep.Commit(ReplaceMode::kKeepExisting));
  EXPECT_EQ(keep.error(), EEXIST);
  EXPECT_EQ(dir.Read("file"), "old");

  StagedFile replace(path);
  ASSERT_TRUE(replace.Write("new"));
  ASSERT_TRUE(replace.Commit(ReplaceMode::kReplace));
  EXPECT_EQ(dir.Read("file"), "new");
  EXPECT_EQ(ModeOf(path), 0640u) << "an existing file keeps its mode";
}

TEST(StagedFile, AFullDiskLeavesTheOldFile) {
  test::TempDir dir;
  dir.Write("file", "old");
  // Starts as true, so the check below cannot pass unless the block has really set it.
  bool committed = true;
  int error = 0;
  {
    test::FileSizeLimit limit(4);
    StagedFile out(dir / "file");
    // The text is 16 bytes against a limit of 4. Either step may report the failure; if Write
    // does, Commit is not called.
    committed = out.Write("longer than four") && out.Commit();
    // Taken inside the block, because the writer is gone after it.
    error = out.error();
  }
  EXPECT_FALSE(committed);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(dir.Read("file"), "old");
  EXPECT_EQ(test::NamesIn(dir.path()), (std::vector<std::string>{"file"}));
}

// A temporary name needs a leading dot, the ".vltmp-" marker and exactly six letters or digits at
// the end. The part between may be empty, and five or seven characters or a slash at the end are
// refused.
TEST(StagedFile, TemporaryNames) {
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {
      {".6AVP-001.02S.vltmp-a1B2c3", true},
      {".vltmp-ABCDEF", true},
      {"6AVP-001.02S.vltmp-a1B2c3", false},  // not hidden: not one of ours
      {".6AVP-001.02S.vltmp-a1B2c", false},
      {".6AVP-001.02S.vltmp-a1B2c3x", false},
      {".6AVP-001.02S.vltmp-a1/2c3", false},
      {".VENDLINK.INI.Xy12Ab", false},
      {"6AVP-001.02S", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsTemporaryName(c.name), c.temporary) << c.name;
}

TEST(StagedFile, StartRemovesOnlyTemporariesNoWriterHolds) {
  test::TempDir dir;
  test::TempDir elsewhere;
  // This one alone has a fitting name, is a regular file and has no writer, so it is the single
  // removal counted below.
  dir.Write(".6AVP-001.02S.vltmp-Stale1", "left by a killed build");
  dir.Write("6AVP-001.02S", "a package");
  dir.Write("notes.vltmp-Stale2", "not hidden: the user's");
  elsewhere.Write("target", "outside");
  // The link and the folder have fitting names but are no regular files, so the cleanup must leave
  // them and the link's target alone.
  ASSERT_EQ(::symlink((elsewhere / "target").c_str(), (dir / ".x.vltmp-Link01").c_str()), 0);
  std::filesystem::create_directory(dir / ".y.vltmp-Dir001");

  // Kept open across the cleanup: its name fits the pattern as well, and what protects it is the
  // writer that still holds it.
  StagedFile live(dir / "6AVP-002.02S");
  ASSERT_TRUE(live.Write("being built"));
  const std::string live_name = live.temp_path().substr(dir.path().size());

  EXPECT_EQ(RemoveStaleTemporaries(dir.path()), 1);
  // The listing is compared in byte order, where a dot sorts before digits and digits before
  // letters.
  EXPECT_EQ(test::NamesIn(dir.path()),
            (std::vector<std::string>{live_name, ".x.vltmp-Link01", ".y.vltmp-Dir001",
                                      "6AVP-001.02S", "notes.vltmp-Stale2"}));
  EXPECT_EQ(elsewhere.Read("target"), "outside") << "a link is never followed";

  ASSERT_TRUE(live.Commit()) << "a build that runs meanwhile is not disturbed";
  EXPECT_EQ(dir.Read("6AVP-002.02S"), "being built");
  // A directory that does not exist counts as nothing removed, not as an error.
  EXPECT_EQ(RemoveStaleTemporaries(dir / "missing"), 0);
}

}  // namespace
}  // namespace vl
