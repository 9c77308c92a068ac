/*
 * Writes a small diagnostic file by hand, attaches it to a support request and follows its values
 * into the request's summary texts, first in memory and then in a saved request file. Hardware
 * with no section in the file comes out as a default text. A second attach, with the same request
 * and records, uses a path that does not exist and shows that the earlier values are not carried
 * over.
 */
#include "core/request/request_summary.h"

#include <gtest/gtest.h>

#include <array>

#include "core/diagnostics/container.h"
#include "core/platform/bytes.h"
#include "core/request/request_sections.h"
#include "core/settings/profile.h"
#include "core/summary/diagnostic_records.h"
#include "support/temp_home.h"

namespace vl {
namespace {

using namespace records;

TEST(RequestSummary, AnAttachedFileGivesTheSystemSummarySection) {
  test::TempHome home;
  const std::string file = home.root() / "VENDLINK.QX_";
  ASSERT_TRUE(CreateDataFile(file));
  std::array<uint8_t, RecordSize(kFirstSerial)> com1{};
  PutU16(com1, port::kAddress, 0x3F8);
  ASSERT_TRUE(WriteSection(file, kFirstSerial, com1));
  std::array<uint8_t, RecordSize(kFirstDisk)> disk{};
  PutU16(disk, disk::kPresent, 1);
  // The summary below says 540 MB for 540000, so it divides by 1000; dividing by 1024 would give
  // 527.
  PutU32(disk, disk::kSize, 540000);
  ASSERT_TRUE(WriteSection(file, kFirstDisk, disk));

  SupportRequest request;
  request.user.fax = "555-0101";
  DiagnosticRecordSet records;
  ASSERT_TRUE(AttachDiagnosticFile(request, records, file));
  EXPECT_EQ(request.package_path, file);
  EXPECT_EQ(request.summary[kSummaryComPorts], "1 COM Port");
  EXPECT_EQ(request.summary[kSummaryHardDrive1], "540 MB Hard Drive");

  const std::string request_file = home.root() / "VENDLINK.REQ";
  ASSERT_TRUE(SaveSystemSummary(request, request_file));
  EXPECT_EQ(GetProfileText("SystemSummary", "Fax", "", request_file), "555-0101");
  EXPECT_EQ(GetProfileText("SystemSummary", "ComPorts", "", request_file), "1 COM Port");
  EXPECT_EQ(GetProfileText("SystemSummary", "HardDrive1", "", request_file), "540 MB Hard Drive");
  EXPECT_EQ(GetProfileText("SystemSummary", "Floppy1", "", request_file), "Unknown Floppy");

  // A file that cannot be read leaves the records at their defaults, and the summary says so.
  EXPECT_FALSE(AttachDiagnosticFile(request, records, home.root() / "missing"));
  EXPECT_EQ(request.summary[kSummaryComPorts], "0 COM Ports");
}

}  // namespace
}  // namespace vl
