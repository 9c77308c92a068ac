// A request whose package carries identifiers in the contact record, an attached file, a
// vendor-requested file and the diagnostic records, reviewed and built as the program does it:
// the letter composed under the choices, the package built by the one package build. What is
// checked is read back with the container's reader and searched byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/letters/request_letter.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/privacy/package_review.h"
#include "core/request/request_package.h"
#include "core/request/request_privacy.h"
#include "core/settings/profile.h"
#include "support/dir_listing.h"
#include "support/planted_identifiers.h"
#include "support/temp_home.h"
#include "support/tool_run.h"

namespace vl {
namespace {

using namespace test::planted;

const LocalMoment kMoment{{2026, 10, 31}, 14, 5, 9};

class PackagePrivacyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeDirectories(data_));
    ASSERT_TRUE(MakeDirectories(temp_));
    ASSERT_TRUE(test::MakePlantedDiagnosticFile(data_ + "VENDLINK.QX_"));
    request_ = test::PlantedRequest(data_ + "VENDLINK.QX_", home_.root().path());
    request_.dirs.data = data_;
    request_.dirs.temp = temp_;
  }

  // The review as the Letter View page opens it: the package the request would make, with the
  // letter composed without any choices.
  PackageReview Review() {
    SupportRequest plain = request_;
    plain.privacy = {};
    const std::string letter = ComposeLetter(plain, MakeLetterContext(plain, nullptr, false));
    PackageContents contents;
    const Status previewed =
        PreviewRequestPackage(request_, "Paper jams", letter, contents, clock_);
    EXPECT_TRUE(previewed) << previewed.message();
    return ReviewPackage(contents, known_, request_.privacy);
  }
  static size_t ItemTitled(const PackageReview& r, std::string_view title) {
    for (size_t i = 0; i < r.items.size(); ++i)
      if (r.items[i].title == title) return i;
    ADD_FAILURE() << "no item " << title;
    return 0;
  }
  // The letter written as the page writes it, then the package as Send builds it.
  std::string Send() {
    EXPECT_TRUE(BuildLetter(request_, MakeLetterContext(request_, nullptr, false)).written);
    PackageHooks hooks;
    const Status built = BuildRequestPackage(request_, temp_, "Paper jams", hooks, clock_);
    EXPECT_TRUE(built) << built.message();
    return request_.package_path;
  }
  // Every present section decoded by the container's reader.
  std::vector<std::pair<int, std::string>> Sections(const std::string& package) {
    std::vector<std::pair<int, std::string>> out;
    ContainerHead head;
    {
      auto read = ReadHead(package);
      EXPECT_TRUE(read) << read.message();
      if (read) head = *read;
    }
    for (const SectionEntry& e : head.entries) {
      if (e.type == 0 || e.length <= 0) continue;
      const std::string scratch = home_.root() / "section";
      EXPECT_EQ(ExtractSection(package, e.type, scratch), ExtractResult::kExtracted) << e.type;
      std::string bytes;
      {
        auto read = ReadWholeFile(scratch);
        EXPECT_TRUE(read) << read.message();
        if (read) bytes = *read;
      }
      out.emplace_back(e.type, std::move(bytes));
    }
    return out;
  }
  // What follows the sections: the appended part and its trailer.
  std::string Appended(const std::string& package) {
    PartTrailer trailer;
    {
      auto read = ReadPartTrailer(package);
      EXPECT_TRUE(read) << read.message();
      if (read) trailer = *read;
    }
    std::string raw;
    {
      auto read = ReadWholeFile(package);
      EXPECT_TRUE(read) << read.message();
      if (read) raw = *read;
    }
    return raw.substr(trailer.start);
  }

  test::TempHome home_;
  std::string data_ = home_.home() + "Data/";
  std::string temp_ = home_.home() + "Temp/";
  FixedClock clock_{kMoment};
  SupportRequest request_;
  const std::vector<Identifier> known_ = {{IdentifierKind::kHostName, kHost}};
};

TEST_F(PackagePrivacyTest, RedactAllMarkedLeavesNoneOfThePlantedValuesInTheSentPackage) {
  PackageReview review = Review();
  // Each planted value the package carries is marked: in the contact record, the attached file,
  // the vendor's file and the records.
  for (const char* value :
       {kEmail, kPhone, kProductSerial, kSystemSerial, kAttachmentSerial, kHost, kDiskSerial,
        kMonitorSerial, kMac, kMacDigits, kIp, kHome, kLogin, kLabel}) {
    const bool marked = std::any_of(review.identifiers.begin(), review.identifiers.end(),
                                    [&](const ReviewIdentifier& id) { return id.value == value; });
    EXPECT_TRUE(marked) << value;
  }
  RedactAllMarked(review);
  request_.privacy = ChoicesOf(review);
  const std::string package = Send();

  const auto sections = Sections(package);
  const std::string appended = Appended(package);
  ASSERT_FALSE(sections.empty());
  for (const std::string& value : test::PlantedValues()) {
    for (const auto& [type, bytes] : sections)
      EXPECT_EQ(bytes.find(value), std::string::npos) << value << " in section " << type;
    EXPECT_EQ(appended.find(value), std::string::npos) << value << " behind the sections";
  }
  // The vendor still sees where each value stood, and that two places held the same one.
  auto section = [&](int type) {
    for (const auto& [t, bytes] : sections)
      if (t == type) return bytes;
    return std::string("<absent>");
  };
  const IniFile request_file = IniFile::FromText(section(kRequestFileSection));
  EXPECT_EQ(request_file.Get("UserInfo", "Email"), "[email-1]");
  EXPECT_EQ(request_file.Get("ReqInfo", "SerialNumber"), "[serial-1]");
  EXPECT_NE(appended.find("[email-1]"), std::string::npos);
  EXPECT_NE(appended.find("SN: [serial-1]"), std::string::npos);
  EXPECT_NE(appended.find("Withheld by the sender: "), std::string::npos);
  EXPECT_NE(section(kFirstUserFileSection).find("[host-1]"), std::string::npos);
  // The letter the page shows is the one that went.
  std::string letter;
  {
    auto read = ReadWholeFile(data_ + std::string(kLetterFileName));
    ASSERT_TRUE(read) << read.message();
    if (read) letter = *read;
  }
  EXPECT_EQ(appended.substr(0, letter.size()), letter);
  PartTrailer trailer;
  {
    auto read = ReadPartTrailer(package);
    ASSERT_TRUE(read) << read.message();
    if (read) trailer = *read;
  }
  EXPECT_EQ(ParsePartHeader(trailer.header).description, request_.collect.prev_collect_descr);
  EXPECT_EQ(request_.collect.prev_collect_descr.find(kProductSerial), std::string::npos);
}

TEST_F(PackagePrivacyTest, WithheldItemsAreLeftOutAndTheLetterSaysSo) {
  PackageReview review = Review();
  SetWithheld(review, ItemTitled(review, "printer.log"), true);
  SetWithheld(review, ItemTitled(review, "vlplant.conf"), true);
  SetWithheld(review, ItemTitled(review, "Network"), true);
  request_.privacy = ChoicesOf(review);
  const std::string package = Send();

  std::vector<int> types;
  for (const auto& [type, bytes] : Sections(package))
    types.push_back(type);
  for (int type : {kFirstUserFileSection, kFirstVendorFileSection, 21, 108})
    EXPECT_EQ(std::count(types.begin(), types.end(), type), 0) << type;
  for (int type : {1, 80, 8, 104, 105})
    EXPECT_EQ(std::count(types.begin(), types.end(), type), 1) << type;

  const std::string appended = Appended(package);
  std::string withheld = WithheldText(request_);
  EXPECT_EQ(withheld, "Withheld by the sender: the attached file " + home_.root() / "printer.log" +
                          "; the requested file /etc/vlplant.conf; the diagnostic area Network.");
  EXPECT_NE(appended.find("Withheld by the sender:"), std::string::npos);
  // The letter's lists and the request file name only what travels.
  EXPECT_EQ(appended.find("user file(s) attached"), std::string::npos);
  EXPECT_EQ(appended.find("vendor file(s) requested"), std::string::npos);
  const std::string copy = home_.root() / "back.req";
  ASSERT_EQ(ExtractSection(package, kRequestFileSection, copy), ExtractResult::kExtracted);
  const IniFile request_file = IniFile::Load(copy);
  EXPECT_EQ(request_file.Get("ReqInfo", "UserFile1"), "");
  EXPECT_EQ(request_file.Get("ReqInfo", "VendorFile1"), "");
  // The e-mail address was not redacted: it travels as it is.
  EXPECT_EQ(request_file.Get("UserInfo", "Email"), kEmail);
}

TEST_F(PackagePrivacyTest, WithoutChoicesThePackageIsBuiltAsEver) {
  const std::string package = Send();
  bool vendor_file = false;
  for (const auto& [type, bytes] : Sections(package))
    vendor_file =
        vendor_file || (type == kFirstVendorFileSection && bytes.find(kMac) != std::string::npos);
  EXPECT_TRUE(vendor_file) << "the vendor's file travels as it was";
  EXPECT_EQ(Appended(package).find("Withheld"), std::string::npos);
  EXPECT_EQ(test::NamesIn(temp_).size(), 1u);
}

// vlpkg review shows a vendor what a package holds, marked as the sender's review marks it; of a
// redacted package it lists the marks the sender put in.
TEST_F(PackagePrivacyTest, VlpkgReviewMarksWhatThePackageHolds) {
  const std::string plain = Send();
  const test::ToolRun text = test::RunTool(VLPKG_PATH, {"review", plain}, home_.root() / "out");
  ASSERT_EQ(text.status, 0);
  for (std::string expected :
       {"== Contact record and request ==", "-- Contact record --", "== Diagnostic file ==",
        "-- Drives (1 record, 2 tables) --", "Email: [e-mail: ada.plant@example.org]",
        "serial: [serial number: WD-PLANT-7731]", "[email-1]  e-mail: ada.plant@example.org (",
        "/media/[login name: vlplantlogin]/[volume label: VLPLANTLABEL]"})
    EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
  EXPECT_EQ(text.out.find("Replaced by the sender"), std::string::npos);

  PackageReview review = Review();
  RedactAllMarked(review);
  request_.privacy = ChoicesOf(review);
  const std::string redacted = Send();
  const test::ToolRun after = test::RunTool(VLPKG_PATH, {"review", redacted}, home_.root() / "out");
  ASSERT_EQ(after.status, 0);
  EXPECT_NE(after.out.find("Replaced by the sender: [email-1] ("), std::string::npos) << after.out;
  for (const std::string& value : test::PlantedValues())
    EXPECT_EQ(after.out.find(value), std::string::npos) << value;

  const test::ToolRun json =
      test::RunTool(VLPKG_PATH, {"review", plain, "--json"}, home_.root() / "review.json");
  ASSERT_EQ(json.status, 0);
  EXPECT_NE(json.out.find(R"("kind":"e-mail","value":"ada.plant@example.org","mark":"[email-1]")"),
            std::string::npos);
  const test::ToolRun parsed = test::RunTool(
      "/usr/bin/python3",
      {"-c", "import json,sys; d=json.load(open(sys.argv[1])); print(len(d['items']))",
       home_.root() / "review.json"},
      home_.root() / "parsed");
  EXPECT_EQ(parsed.status, 0);
  EXPECT_EQ(parsed.out, std::to_string(review.items.size()) + "\n");
}

}  // namespace
}  // namespace vl
