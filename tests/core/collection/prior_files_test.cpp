#include "core/collection/prior_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "core/diagnostics/container.h"
#include "core/platform/paths.h"
#include "core/settings/date_format.h"
#include "support/diagnostic_file.h"
#include "support/saved_requests.h"
#include "support/temp_home.h"

namespace vl {
namespace {

using test::PriorFileSpec;

// The description and the time always replace those in the spec, so setting them there has no
// effect. Files made without a time share the same moment, which leaves their order open.
void MakePrior(const test::TempDir& dir, const std::string& name, PriorFileSpec prior = {},
               const LocalMoment& when = {{2024, 3, 1}, 12, 0, 0}) {
  prior.description = "Described " + name;
  prior.modified = when;
  ASSERT_TRUE(test::MakePriorFile(dir / name, prior));
}

// Keeps the order of the list, so the tests can check the sorting through it.
std::vector<std::string> Names(const std::vector<PriorFile>& files) {
  std::vector<std::string> names;
  for (const PriorFile& f : files)
    names.push_back(f.name);
  return names;
}

TEST(PriorFiles, OnlyLargeCollectionsOfProblemReportsAndRegistrations) {
  test::TempDir data;
  MakePrior(data, "Q12P3456.QX_");
  MakePrior(data, "Q12R3456.QX_");
  MakePrior(data, "Q12p3457.QX_");                   // the letter's case does not matter
  MakePrior(data, "Q12H3456.QX_");                   // How To: never
  MakePrior(data, "Q12I3456.QX_");                   // Information Request: never
  MakePrior(data, "VENDLINK.QX_");                   // the working file
  MakePrior(data, "vendlink.qx_");                   // the working file, in small letters
  MakePrior(data, "Q12P0020.QX_", {.size = 20000});  // not larger than 20000 bytes
  MakePrior(data, "Q12P0021.QX_", {.size = 20001});
  MakePrior(data, "Q12P0061.QX_", {.collection = false});  // no collection in it
  ASSERT_TRUE(MakeDirectories(data / "Q12PDIR1.QX_"));
  MakePrior(data, "ABC", {});  // too short for a type letter
  std::vector<std::string> names = Names(ListPriorFiles(data.path(), "VENDLINK.QX_"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Q12P0021.QX_", "Q12P3456.QX_", "Q12R3456.QX_",
                                             "Q12p3457.QX_"}));
}

TEST(PriorFiles, NewestFirstByTheModificationTimeItself) {
  test::TempDir data;
  // Keys built from month, day and year in the old way put the last day of a year after the
  // first of the next, and stop counting in 2038.
  MakePrior(data, "Q12P0001.QX_", {}, {{2023, 12, 31}, 23, 59, 0});
  // This is two minutes after the file before it, but in a new year, so it must be listed ahead of
  // that one.
  MakePrior(data, "Q12P0002.QX_", {}, {{2024, 1, 1}, 0, 1, 0});
  MakePrior(data, "Q12P0003.QX_", {}, {{2040, 6, 1}, 8, 0, 0});
  MakePrior(data, "Q12P0004.QX_", {}, {{2030, 6, 1}, 8, 0, 0});
  EXPECT_EQ(
      Names(ListPriorFiles(data.path(), "VENDLINK.QX_")),
      (std::vector<std::string>{"Q12P0003.QX_", "Q12P0004.QX_", "Q12P0002.QX_", "Q12P0001.QX_"}));
}

TEST(PriorFiles, ColumnsAndTheDescriptionThePageShows) {
  test::TempDir data;
  MakePrior(data, "Q12P3456.QX_");
  MakePrior(data, "612P-001.JBK", {}, {{2024, 1, 1}, 0, 0, 0});
  const std::vector<PriorFile> files = ListPriorFiles(data.path(), "VENDLINK.QX_");
  ASSERT_EQ(files.size(), 2u);
  const PriorFile& sent = files[0];
  EXPECT_EQ(TextOf(sent.confirmation), "Q12P3456.QX_");
  EXPECT_EQ(sent.description, "Described Q12P3456.QX_");
  const LocalMoment collected = test::CollectionMoment();
  EXPECT_EQ(sent.date, FormatDate(collected.date.day, collected.date.month, collected.date.year));
  EXPECT_EQ(sent.path, data / "Q12P3456.QX_");
  EXPECT_EQ(PriorFileDescription(sent), "Q12P3456.QX_\tDescribed Q12P3456.QX_");
  EXPECT_EQ(TextOf(files[1].confirmation), "") << "not sent yet";
  EXPECT_EQ(PriorFileDescription(files[1]), "\tDescribed 612P-001.JBK");
}

// The directory fills up step by step, and each file fails one condition only: the first has no
// header, the second is exactly at the size limit. The answer turns true only with the third. An
// empty or missing directory gives false.
TEST(PriorFiles, ChoosableOnlyWithAHeader) {
  test::TempDir data;
  EXPECT_FALSE(HasChoosablePriorFile(data.path(), "VENDLINK.QX_"));
  MakePrior(data, "Q12P0001.QX_", {.header = false});
  EXPECT_EQ(ListPriorFiles(data.path(), "VENDLINK.QX_").size(), 1u);
  EXPECT_FALSE(HasChoosablePriorFile(data.path(), "VENDLINK.QX_"));
  MakePrior(data, "Q12P0002.QX_", {.size = 20000});
  EXPECT_FALSE(HasChoosablePriorFile(data.path(), "VENDLINK.QX_")) << "20000 bytes do not count";
  MakePrior(data, "Q12R0003.QX_");
  EXPECT_TRUE(HasChoosablePriorFile(data.path(), "VENDLINK.QX_"));
  EXPECT_FALSE(HasChoosablePriorFile(data.path() + "missing/", "VENDLINK.QX_"));
}

TEST(PriorFiles, TheDiagnosticChoiceSettlesOnWhatCanBeDone) {
  test::TempDir data;
  SupportRequest r;
  r.dirs.data = data.path();
  r.dirs.working_diagnostic_file = "VENDLINK.QX_";
  auto settled = [&](DataType chosen, const std::string& prior) {
    r.collect.data_type = chosen;
    r.collect.prev_collect_filename = prior;
    return SettleDiagnosticChoice(r);
  };
  // Nothing to choose from: a previous file gives way to a new collection.
  EXPECT_EQ(settled(DataType::kPrevious, data / "Q12P0001.QX_").data_type, DataType::kCollect);
  EXPECT_FALSE(settled(DataType::kPrevious, data / "Q12P0001.QX_").prior_choosable);
  MakePrior(data, "Q12P0001.QX_");
  const struct {
    DataType chosen;
    std::string prior;
    DataType shown;
  } cases[] = {
      {DataType::kPrevious, data / "Q12P0001.QX_", DataType::kPrevious},
      {DataType::kPrevious, data / "Q12P0009.QX_", DataType::kCollect},  // gone since
      {DataType::kPrevious, "", DataType::kCollect},
      {DataType::kNone, "", DataType::kNone},
      {DataType::kCollect, data / "Q12P0001.QX_", DataType::kCollect},
      {FromStoredNumber<DataType>(7), "", DataType::kCollect},
  };
  for (const auto& c : cases) {
    const DiagnosticChoice choice = settled(c.chosen, c.prior);
    EXPECT_EQ(choice.data_type, c.shown) << StoredNumber(c.chosen) << " " << c.prior;
    EXPECT_TRUE(choice.prior_choosable);
  }
}

}  // namespace
}  // namespace vl
