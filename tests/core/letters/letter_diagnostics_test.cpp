/*
 * Checks ReadLetterDiagnostics against data files made on the spot in a temporary directory: a
 * complete one from MakeDiagnosticFile, one without sections, a missing one, and one holding a
 * single description record. The tests call the reader with a path and look at the flags and
 * fields of the struct it returns. The numbers expected in the first test are what
 * MakeDiagnosticFile writes when it gets no facts, so a change there shows up here.
 */
#include "core/letters/letter_diagnostics.h"

#include <gtest/gtest.h>

#include "support/diagnostic_file.h"
#include "support/temp_home.h"

namespace vl {
namespace {

TEST(LetterDiagnostics, ReadsTheRecordsTheLetterPrints) {
  test::TempDir dir;
  const std::string path = dir / "VENDLINK.QX_";
  ASSERT_TRUE(test::MakeDiagnosticFile(path));
  LetterDiagnostics d = ReadLetterDiagnostics(path);
  EXPECT_TRUE(d.has_file_info);
  EXPECT_EQ(d.file_info.version_major, 1);
  EXPECT_EQ(d.file_info.version_minor, 3);
  EXPECT_EQ(d.file_info.collected.day, 5);
  EXPECT_EQ(d.file_info.collected.month, 7);
  EXPECT_EQ(d.file_info.collected.year, 1996);
  EXPECT_EQ(d.file_info.collected.hour, 9);
  EXPECT_EQ(d.file_info.collected.minute, 7);
  EXPECT_TRUE(d.has_description);
  EXPECT_EQ(d.description, "NetWidget: 2.1");
  EXPECT_TRUE(d.has_windows);
  EXPECT_EQ(d.windows_major, 3);
  EXPECT_EQ(d.windows_minor, 10);
  EXPECT_EQ(d.dos_major, 6);
  EXPECT_EQ(d.dos_minor, 20);
  EXPECT_EQ(d.serial_ports, 2);
  EXPECT_EQ(d.parallel_ports, 1);
  EXPECT_TRUE(d.cd_rom);
  EXPECT_EQ(d.network_index, 1);
  EXPECT_EQ(d.collector_major, 2);
  EXPECT_EQ(d.collector_minor, 5);
}

TEST(LetterDiagnostics, MissingSectionsGiveTheDefaults) {
  test::TempDir dir;
  const std::string empty = dir / "EMPTY.QX_";
  ASSERT_TRUE(CreateDataFile(empty));
  // A file without sections and a path that does not exist must look the same to the caller: flags
  // false, numbers zero and no error to handle.
  for (const std::string& path : {empty, dir / "missing"}) {
    SCOPED_TRACE(path);
    LetterDiagnostics d = ReadLetterDiagnostics(path);
    EXPECT_FALSE(d.has_file_info);
    EXPECT_FALSE(d.has_description);
    EXPECT_FALSE(d.has_windows);
    EXPECT_EQ(d.dos_major, 0);
    EXPECT_EQ(d.serial_ports, 0);
    EXPECT_EQ(d.parallel_ports, 0);
    EXPECT_FALSE(d.cd_rom);
    EXPECT_EQ(d.network_index, 0);
    EXPECT_EQ(d.collector_major, 0);
  }
}

TEST(LetterDiagnostics, ADescriptionFillingItsFieldStopsAtTheField) {
  test::TempDir dir;
  const std::string path = dir / "FULL.QX_";
  ASSERT_TRUE(CreateDataFile(path));
  std::array<uint8_t, kDescriptionRecordSize> record;
  record.fill('x');  // no terminating zero within the 82 text bytes
  ASSERT_TRUE(WriteSection(path, kDescriptionSection, record));
  // The size of the field must bound the text when no zero ends it, hence exactly 82 characters.
  EXPECT_EQ(ReadLetterDiagnostics(path).description, std::string(82, 'x'));
}

}  // namespace
}  // namespace vl
