// The review of a package with identifiers planted in every part of it, and the package written
// anew from the review's choices, read back with the container's own reader.
#include "core/privacy/package_review.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/diagnostics/container.h"
#include "core/diagnostics/container_writer.h"
#include "core/platform/atomic_file.h"
#include "core/privacy/package_redaction.h"
#include "core/settings/profile.h"
#include "core/summary/diagnostic_records.h"
#include "core/summary/table_section.h"
#include "support/planted_identifiers.h"
#include "support/temp_home.h"

namespace vl {
namespace {

using K = IdentifierKind;
using namespace test::planted;

// UserFile1 and UserFile2 name the files whose contents SetUp stores in the first user file
// section and the one after it, so paths and sections must stay in step. Email stands in two
// groups on purpose: the sender's under UserInfo has to be marked, the vendor's under ReqInfo has
// to stay.
constexpr char kRequestText[] =
    "[UserInfo]\r\nFirstName=Ada\r\nLastName=Lovelace\r\nEmail=ada.plant@example.org\r\n"
    "Phone=555-0177\r\n\r\n[ReqInfo]\r\nVendor=Northwind\r\nEmail=support@northwind.example\r\n"
    "SerialNumber=LP4-PLANT-815\r\nSysSerialNumber=SYS-PLANT-404\r\n"
    "UserFile1=/home/vlplantlogin/printer.log\r\nUserFile2=/home/vlplantlogin/kept.txt\r\n"
    "VendorFile1=/etc/vlplant.conf\r\n\r\n[SystemSummary]\r\nCPU=Intel Core i5, 1600 MHz\r\n";
// These are 45 bytes with the newline, the size the attachment's detail line is expected to show;
// a change here needs one there.
constexpr char kAttachment[] = "printer serial BOX-PLANT-2468 on vlplanthost\n";
constexpr char kLetter[] =
    "   Email: ada.plant@example.org\r\n   Phone: 555-0177\r\n      SN: LP4-PLANT-815\r\n";

// A view, not a copy: the text must outlive the span.
std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Every test gets its own directory with a freshly built package, already read into contents_. The
// tests review contents_ and go back to the file at package_ when they need its raw bytes or
// section entries.
class PackageReviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::MakePlantedDiagnosticFile(package_));
    // The order counts: the sections go in first, then the letter as the appended part behind
    // them, and Commit comes before ReadPackageContents, which opens the file by its path.
    ContainerWriter w = ContainerWriter::Open(package_);
    ASSERT_TRUE(w.WriteSection(kRequestFileSection, AsBytes(kRequestText)));
    ASSERT_TRUE(w.WriteSection(kFirstUserFileSection, AsBytes(kAttachment)));
    ASSERT_TRUE(w.WriteSection(kFirstUserFileSection + 1, AsBytes("nothing to hide\n")));
    PartRequest part;
    part.product = "LaserPro 4";
    // Plants the serial number in the part's own description as well as in the letter, so
    // redaction must reach both.
    part.description = std::string("LaserPro 4: ") + kProductSerial + "; Paper jams...";
    ASSERT_EQ(w.AppendPartBytes(kLetter, "LETTERVW.RP_", part, std::nullopt), AppendResult::kDone);
    ASSERT_TRUE(w.Commit());
    std::string error;
    ASSERT_TRUE(ReadPackageContents(package_, contents_, error)) << error;
  }

  // The host name travels in through known_: unlike an address or a phone number it has no shape
  // by which a rule could tell it from any other word.
  PackageReview Review(const PrivacyChoices& choices = {}) const {
    return ReviewPackage(contents_, known_, choices);
  }
  // A missing title is recorded as a failure, yet 0 is returned so that the caller can go on
  // indexing a non-empty list and the test reports its other findings too.
  static size_t ItemTitled(const PackageReview& r, std::string_view title) {
    for (size_t i = 0; i < r.items.size(); ++i)
      if (r.items[i].title == title) return i;
    ADD_FAILURE() << "no item " << title;
    return 0;
  }
  // The pointer leads into r.identifiers, so it holds while that vector is unchanged, and a test
  // may turn it into an index. It is null for a value that was not found; tests that dereference
  // it at once rely on the value being planted.
  static const ReviewIdentifier* IdentifierOf(const PackageReview& r, std::string_view value) {
    for (const ReviewIdentifier& id : r.identifiers)
      if (id.value == value) return &id;
    return nullptr;
  }
  // Every present section of `path`, decoded by the container's reader, and the file's bytes
  // behind the sections (the appended part and its trailer).
  std::string DecodedSections(const std::string& path) const {
    ContainerHead head;
    {
      auto read = ReadHead(path);
      EXPECT_TRUE(read) << read.message();
      if (read) head = *read;
    }
    std::string all;
    for (const SectionEntry& e : head.entries) {
      // A type of 0 or a length of 0 or less marks an entry with nothing to extract.
      if (e.type == 0 || e.length <= 0) continue;
      const std::string out = dir_ / "section";
      EXPECT_EQ(ExtractSection(path, e.type, out), ExtractResult::kExtracted) << e.type;
      std::string bytes;
      {
        auto read = ReadWholeFile(out);
        EXPECT_TRUE(read) << read.message();
        if (read) bytes = *read;
      }
      all += bytes;
    }
    return all;
  }
  // An absent section gives a text of its own, so a failed comparison tells it from a section that
  // is there but empty.
  std::string Section(const std::string& path, int type) const {
    const std::string out = dir_ / "one";
    if (ExtractSection(path, type, out) != ExtractResult::kExtracted) return "<absent>";
    std::string bytes;
    {
      auto read = ReadWholeFile(out);
      EXPECT_TRUE(read) << read.message();
      if (read) bytes = *read;
    }
    return bytes;
  }

  // Must stay declared before package_, whose initializer uses it: members are initialized in the
  // order of their declaration.
  test::TempDir dir_;
  std::string package_ = dir_ / "6AVP-001.02S";
  PackageContents contents_;
  const std::vector<Identifier> known_ = {{K::kHostName, kHost}};
};

TEST_F(PackageReviewTest, ListsEverythingItCarriesGroupedWithTheSummaryOnTop) {
  const PackageReview r = Review();
  std::vector<std::pair<ReviewGroup, std::string>> items;
  for (const ReviewItem& i : r.items)
    items.emplace_back(i.group, i.title);
  // A vector, so the order of the groups and of the items inside them is checked along with the
  // titles. The attachments follow UserFile1 and UserFile2 and are titled by file name alone; the
  // full path appears in the detail.
  const std::vector<std::pair<ReviewGroup, std::string>> expected = {
      {ReviewGroup::kRequest, "Contact record"},
      {ReviewGroup::kRequest, "Request"},
      {ReviewGroup::kLetter, "Letter"},
      {ReviewGroup::kAttachment, "printer.log"},
      {ReviewGroup::kAttachment, "kept.txt"},
      {ReviewGroup::kVendorFile, "vlplant.conf"},
      {ReviewGroup::kDiagnostics, "System summary"},
      {ReviewGroup::kDiagnostics, "System"},
      {ReviewGroup::kDiagnostics, "Drives"},
      {ReviewGroup::kDiagnostics, "Network"},
      {ReviewGroup::kDiagnostics, "Devices"},
  };
  EXPECT_EQ(items, expected);
  const ReviewItem& attachment = r.items[ItemTitled(r, "printer.log")];
  EXPECT_EQ(attachment.detail, "/home/vlplantlogin/printer.log, 45 bytes");
  EXPECT_TRUE(attachment.can_withhold);
  EXPECT_FALSE(r.items[ItemTitled(r, "Contact record")].can_withhold);
  EXPECT_FALSE(r.items[ItemTitled(r, "System summary")].can_withhold);
  EXPECT_EQ(r.items[ItemTitled(r, "Drives")].detail, "1 record, 2 tables");
  EXPECT_NE(r.items[ItemTitled(r, "Request")].text.find("Package description: Printer trouble"),
            std::string::npos);
}

TEST_F(PackageReviewTest, MarksEveryIdentifierWithItsKindWhereverItOccurs) {
  const PackageReview r = Review();
  std::set<std::pair<K, std::string>> found;
  for (const ReviewIdentifier& id : r.identifiers)
    found.emplace(id.kind, id.value);
  const std::set<std::pair<K, std::string>> expected = {
      {K::kEmail, kEmail},
      {K::kPhoneNumber, kPhone},
      {K::kSerialNumber, kProductSerial},
      {K::kSerialNumber, kSystemSerial},
      {K::kSerialNumber, kDiskSerial},
      {K::kSerialNumber, kMonitorSerial},
      {K::kSerialNumber, kAttachmentSerial},
      {K::kHostName, kHost},
      {K::kHardwareAddress, kMac},
      {K::kHardwareAddress, kMacDigits},
      {K::kIpAddress, kIp},
      {K::kHomePath, kHome},
      {K::kLoginName, kLogin},
      {K::kVolumeLabel, kLabel},
  };
  // Equality works both ways: a planted value that was missed fails, and so does ordinary text
  // taken for an identifier.
  EXPECT_EQ(found, expected);
  // The vendor's own address is no identifier of the sender.
  EXPECT_EQ(IdentifierOf(r, "support@northwind.example"), nullptr);

  // One mark per value, numbered by kind in the order they are met.
  EXPECT_EQ(IdentifierOf(r, kProductSerial)->mark, "[serial-1]");
  // SerialNumber stands before SysSerialNumber in the request text, so the product gets 1 and the
  // system 2.
  EXPECT_EQ(IdentifierOf(r, kSystemSerial)->mark, "[serial-2]");
  EXPECT_EQ(IdentifierOf(r, kEmail)->mark, "[email-1]");
  // The e-mail address stands in the contact record, the request, the letter; the disk's serial
  // number in its record and in the disks table.
  EXPECT_EQ(IdentifierOf(r, kEmail)->places, 2u);
  EXPECT_EQ(IdentifierOf(r, kDiskSerial)->places, 2u);
  // A mark is a range in its item's text plus an index into r.identifiers. Cutting the range out
  // must give exactly that identifier's value, or the review would highlight the wrong bytes.
  for (const ReviewItem& item : r.items)
    for (const ReviewMark& m : item.marks)
      EXPECT_EQ(item.text.substr(m.offset, m.length), r.identifiers[m.identifier].value);
}

TEST_F(PackageReviewTest, ShowsEachItemAsItWouldBeSent) {
  PackageReview r = Review();
  // Turns the pointer into the index SetRedacted takes, which works because IdentifierOf points
  // into this very vector.
  const size_t serial = static_cast<size_t>(IdentifierOf(r, kProductSerial) - r.identifiers.data());
  SetRedacted(r, serial, true);
  const size_t letter = ItemTitled(r, "Letter");
  std::string sent;
  bool marked_email = false, redacted_serial = false;
  // The segments joined in order give the whole text as it would leave. One that holds an
  // identifier keeps its index even if it is not redacted, which is how the e-mail address can be
  // marked and still be sent.
  for (const ReviewSegment& s : SentSegments(r, letter)) {
    sent += s.text;
    if (s.identifier && r.identifiers[*s.identifier].value == kEmail) marked_email = !s.redacted;
    if (s.identifier && *s.identifier == serial) redacted_serial = s.redacted;
  }
  // Just the chosen serial number is replaced; the address and the phone number stay readable. The
  // lines end in a plain newline although kLetter was written with carriage returns.
  EXPECT_EQ(sent, "   Email: ada.plant@example.org\n   Phone: 555-0177\n      SN: [serial-1]\n");
  EXPECT_TRUE(marked_email);
  EXPECT_TRUE(redacted_serial);

  // What every item shows is what the redaction makes of it.
  RedactAllMarked(r);
  const Redactor redactor(ChoicesOf(r).redactions);
  for (size_t i = 0; i < r.items.size(); ++i) {
    std::string joined;
    for (const ReviewSegment& s : SentSegments(r, i))
      joined += s.text;
    // Preview and redaction must agree on overlapping values too: if one replaced the login name
    // inside the home path first and the other took the whole path, the user would approve a text
    // that is not the one sent.
    EXPECT_EQ(joined, redactor.InText(r.items[i].text)) << r.items[i].title;
  }
}

TEST_F(PackageReviewTest, ChoicesComeBackOnTheNextReview) {
  PackageReview r = Review();
  RedactAllMarked(r);
  SetWithheld(r, ItemTitled(r, "kept.txt"), true);
  SetWithheld(r, ItemTitled(r, "Network"), true);
  SetWithheld(r, ItemTitled(r, "Contact record"), true);  // always travels
  const PrivacyChoices choices = ChoicesOf(r);
  // Three items were asked to be withheld but two choices come out: Network as an area and
  // kept.txt as a file. The request for the contact record has no effect.
  EXPECT_EQ(choices.withheld_areas, std::vector<DiagnosticArea>{DiagnosticArea::kNetwork});
  ASSERT_EQ(choices.withheld_files.size(), 1u);
  // A file is remembered by its full path, not by the title shown, so two attachments with the
  // same file name stay apart.
  EXPECT_EQ(choices.withheld_files[0].name, "/home/vlplantlogin/kept.txt");
  EXPECT_EQ(choices.redactions.size(), r.identifiers.size());

  const PackageReview again = Review(choices);
  EXPECT_EQ(again.RedactedCount(), again.identifiers.size());
  EXPECT_EQ(again.WithheldCount(), 2u);
  EXPECT_TRUE(again.items[ItemTitled(again, "Network")].withheld);
  EXPECT_FALSE(again.items[ItemTitled(again, "printer.log")].withheld);
}

TEST_F(PackageReviewTest, TheRedactedPackageHoldsNoneOfTheValuesItsMarksStandFor) {
  PackageReview r = Review();
  RedactAllMarked(r);
  SetWithheld(r, ItemTitled(r, "Network"), true);
  SetWithheld(r, ItemTitled(r, "kept.txt"), true);
  const PrivacyChoices choices = ChoicesOf(r);
  std::string original;
  {
    auto read = ReadWholeFile(package_);
    ASSERT_TRUE(read) << read.message();
    if (read) original = *read;
  }
  // The counter-check for the empty answer expected further down: on the untouched package the
  // same search with the same choices has to find something, or its silence about the redacted one
  // would prove nothing.
  EXPECT_EQ(WhereRedactedValuesRemain(AsBytes(original), choices), "section 8");
  std::string image, error;
  ASSERT_TRUE(RedactPackage(contents_, choices, image, error)) << error;
  const std::string sent = dir_ / "sent";
  // The image is built in memory; it goes to disk because the container's readers take a path.
  ASSERT_TRUE(WriteFileAtomically(sent, image));

  // Read back as any reader reads it: every section decoded whole, and the bytes behind them.
  const std::string sections = DecodedSections(sent);
  std::string file;
  {
    auto read = ReadWholeFile(sent);
    ASSERT_TRUE(read) << read.message();
    if (read) file = *read;
  }
  PartTrailer trailer;
  {
    auto read = ReadPartTrailer(sent);
    ASSERT_TRUE(read) << read.message();
    if (read) trailer = *read;
  }
  // From the start of the part to the end of the file. Together with the decoded sections this
  // covers the letter and the trailer, which no section holds.
  const std::string behind = file.substr(trailer.start);
  for (const std::string& value : test::PlantedValues()) {
    EXPECT_EQ(sections.find(value), std::string::npos) << value;
    EXPECT_EQ(behind.find(value), std::string::npos) << value;
  }

  // What was withheld is not there; what stays keeps its layout, and one value has one mark.
  for (int type : {records::kNetwork, table::kNetwork, kFirstUserFileSection + 1})
    EXPECT_EQ(FindSection(sent, type), -1) << type;
  const std::string disk = Section(sent, records::kFirstDisk);
  // A record's fields lie at fixed offsets, so a mark longer or shorter than the value must not
  // change the size or move what follows.
  ASSERT_EQ(disk.size(), records::RecordSize(records::kFirstDisk));
  const std::string disk_mark = IdentifierOf(r, kDiskSerial)->mark;
  // The extra byte takes in the terminator, so remains of a longer old value right behind the mark
  // would show.
  EXPECT_EQ(disk.substr(records::disk::kSerial, disk_mark.size() + 1), disk_mark + '\0');
  // The neighbouring field is untouched: 14 characters and their terminator make the 15 bytes
  // compared.
  EXPECT_EQ(disk.substr(records::disk::kModel, 15), std::string("WDC WD5000AAKX") + '\0');
  EXPECT_EQ(Section(sent, 5).size(), records::kDetailSize);
  Table disks;
  ASSERT_TRUE(ParseTable(Section(sent, table::kDisks), disks));
  ASSERT_EQ(disks.rows.size(), 2u);
  EXPECT_EQ(disks.rows[0][4], disk_mark);
  Table mounts;
  ASSERT_TRUE(ParseTable(Section(sent, table::kMounts), mounts));
  // Login name and label are replaced one by one inside the path while the slashes stay, so the
  // mount point still reads as a path.
  EXPECT_EQ(mounts.rows[1][1],
            "/media/" + IdentifierOf(r, kLogin)->mark + "/" + IdentifierOf(r, kLabel)->mark);
  const IniFile request = IniFile::FromText(Section(sent, kRequestFileSection));
  EXPECT_EQ(request.Get("UserInfo", "Email"), IdentifierOf(r, kEmail)->mark);
  // Withholding a file also takes its path out of the request, which would otherwise still tell
  // its name and folder.
  EXPECT_EQ(request.Get("ReqInfo", "UserFile2"), "");
  // The longer value wins: the home path is replaced as a whole, not just the login name at its
  // end.
  EXPECT_EQ(request.Get("ReqInfo", "UserFile1"), IdentifierOf(r, kHome)->mark + "/printer.log");
  EXPECT_EQ(request.Get("ReqInfo", "Email"), "support@northwind.example");
  EXPECT_NE(behind.find("SN: [serial-1]"), std::string::npos);
  EXPECT_EQ(WhereRedactedValuesRemain(AsBytes(image), choices), "");

  // Sections keep their dates.
  SectionEntry before, after;
  ASSERT_GE(FindSection(package_, records::kFirstDisk, &before), 0);
  ASSERT_GE(FindSection(sent, records::kFirstDisk, &after), 0);
  EXPECT_EQ(after.stamp, before.stamp);
}

}  // namespace
}  // namespace vl
