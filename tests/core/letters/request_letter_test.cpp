/*
 * Checks the plain text letter a vendor reads with a request, and the file it is kept in.
 * MakeLetterContext gathers facts from the diagnostic file and the vendor database, ComposeLetter
 * lays out the text at one of two widths, and BuildLetter also writes it to disk. Composing
 * changes the request as well, since it sets the attention field. Whole letters are compared with
 * golden files; the other tests search for passages with their CR LF and column spaces, so a
 * change in wrapping or alignment shows up there too.
 */
#include "core/letters/request_letter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/letters/letter_texts.h"
#include "support/confirmation_numbers.h"
#include "support/diagnostic_file.h"
#include "support/letter_fixture.h"
#include "support/temp_home.h"
#include "support/vendordb_fixture.h"

namespace vl {
namespace {

using test::LetterRequest;

// The golden letters live in tests/fixtures/letters; VENDLINK_UPDATE_GOLDEN=1 writes them anew
// from what the program makes, to be looked at and committed.
std::string GoldenPath(const std::string& name) {
  // Without the variable the path is relative, so the tests then have to be started in the top
  // directory of the sources.
  const char* source = std::getenv("VENDLINK_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/fixtures/letters/" + name + ".txt";
}

void ExpectGolden(const std::string& name, const std::string& letter) {
  const std::string path = GoldenPath(name);
  // Being set is enough, whatever the value. Such a run compares nothing, so it says nothing about
  // whether the letters are right.
  if (std::getenv("VENDLINK_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << letter;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  // ASSERT leaves only this helper. The caller goes on to its next letter, so one run can report
  // several missing files.
  ASSERT_TRUE(in) << "missing golden letter " << path;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(letter, expected.str()) << "differs from " << path;
}

class RequestLetterTest : public ::testing::Test {
 protected:
  // A Problem Report whose DiagnosticFile is a real one in Data.
  SupportRequest ProblemReportWithDiagnostics() {
    SupportRequest r = LetterRequest(RequestType::kProblemReport);
    // A test may call this more than once, and Data is then already there, so the result of mkdir
    // is not looked at.
    r.dirs.data = dir_.path() + "Data";
    ::mkdir(r.dirs.data.c_str(), 0700);
    r.package_path = r.dirs.data + "/VENDLINK.QX_";
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(test::MakeDiagnosticFile(r.package_path));
    return r;
  }
  // Makes the context without a vendor database and then puts in the wanted status. The context is
  // new on each call, so a diagnostic file changed between two calls shows in the second letter.
  // The request is taken by reference because composing writes its attention field.
  std::string Compose(SupportRequest& r, int width, int32_t status = kActiveVendorStatus) {
    LetterContext context = MakeLetterContext(r, nullptr, width == kLargeFontLetterWidth);
    context.vendor_status = status;
    return ComposeLetter(r, context);
  }

  test::TempDir dir_;
};

// Every request type once at each width, as the vendor reads it.
TEST_F(RequestLetterTest, GoldenLettersOfEveryTypeAtBothWidths) {
  struct Case {
    const char* name;
    RequestType type;
    int32_t vendor_status;
  };
  const Case cases[] = {
      {"problem_report", RequestType::kProblemReport, 5},  // with diagnostics, for a non-subscriber
      {"how_to", RequestType::kHowTo, kActiveVendorStatus},
      {"information", RequestType::kInformation, kActiveVendorStatus},
      {"feedback", RequestType::kFeedback, kActiveVendorStatus},
      {"registration", RequestType::kRegistration, 0},  // without diagnostics, for a non-subscriber
  };
  for (const Case& c : cases) {
    for (int width : {kLetterWidth, kLargeFontLetterWidth}) {
      // Five types at two widths make ten golden files, named after type and width.
      const std::string name = std::string(c.name) + "_" + std::to_string(width);
      SCOPED_TRACE(name);
      // A new request for each pass, so that what composing changes in one does not reach the next
      // letter.
      SupportRequest r = c.type == RequestType::kProblemReport ? ProblemReportWithDiagnostics()
                                                               : LetterRequest(c.type);
      ExpectGolden(name, Compose(r, width, c.vendor_status));
    }
  }
}

TEST_F(RequestLetterTest, WithoutConfirmationNothingWasSent) {
  SupportRequest r = LetterRequest(RequestType::kHowTo);
  std::string letter = Compose(r, kLetterWidth);
  // Labels are set flush right in nine columns, colon included: four spaces before Sent:, one
  // before Conf No:. A longer label is broken, as Repeat over Request, and the value stands beside
  // its last part.
  EXPECT_NE(letter.find("\r\n    Sent: None\r\n"), std::string::npos);
  EXPECT_EQ(letter.find("Previous"), std::string::npos);
  EXPECT_NE(letter.find("\r\n Conf No: Not Sent\r\n  Repeat \r\n Request: No\r\n"),
            std::string::npos);
}

TEST_F(RequestLetterTest, AnEarlierConfirmationIsShownWithItsSentDate) {
  SupportRequest r = LetterRequest(RequestType::kHowTo);
  r.user.confirmation = test::Conf("6AVP0042.02S");
  r.user.sent_date = "07/05/1996 @ 9:07";
  r.req.repeat_request = 1;
  std::string letter = Compose(r, kLetterWidth);
  EXPECT_NE(letter.find(" Request: Yes\r\nPrevious \r\n   Conf.: 6AVP0042.02S\r\n"
                        "    Sent: 07/05/1996 @ 9:07\r\n"),
            std::string::npos)
      << letter;
}

TEST_F(RequestLetterTest, AttentionFollowsTheRequestType) {
  struct Case {
    RequestType type;
    std::vector<int> topics;
    const char* lines;
    const char* attention;
  };
  const Case cases[] = {
      {RequestType::kProblemReport, {}, "    Attn: Technical Support\r\n", "Technical Support"},
      {RequestType::kHowTo, {}, "    Attn: Technical Support\r\n", "Technical Support"},
      {RequestType::kFeedback, {}, "    Attn: Customer Service\r\n", "Customer Service"},
      {RequestType::kRegistration, {}, "    Attn: Customer Service\r\n", "Customer Service"},
      {RequestType::kInformation, {}, "    Attn: Customer Service\r\n", "Customer Service"},
      {RequestType::kInformation,
       {3, 2},
       "    Attn: Human Resources\r\n          Sales\r\n",
       "Sales"},
      {RequestType::kInformation,
       {9, 5, 6, 3},
       "    Attn: Customer Service\r\n          Human Resources\r\n          Marketing\r\n"
       "          Sales\r\n",
       "Sales"},
      {RequestType::kInformation, {4}, "    Attn: Marketing\r\n", "Marketing"},
  };
  for (const Case& c : cases) {
    SupportRequest r = LetterRequest(c.type);
    // No diagnostic file is made for these requests, so the letter is told to do without one.
    r.collect.data_type = DataType::kNone;
    // LetterRequest brings topics of its own; they are cleared so that the case alone decides.
    r.information.topics = {};
    // Topics are flags, so their order in the case has no effect: 3, 2 gives Human Resources
    // before Sales, and 9, 5, 6, 3 gives four departments in alphabetical order.
    for (int t : c.topics)
      r.information.topics[static_cast<size_t>(t)] = true;
    // A leftover value that composing has to overwrite.
    r.req.attention = "Someone else";
    std::string letter = Compose(r, kLetterWidth);
    SCOPED_TRACE(c.lines);
    // The passage runs from the Vendor line to the Product line without a gap, so an extra or
    // missing department breaks the match. Further departments are indented by ten columns, nine
    // for the label and one space.
    EXPECT_NE(letter.find("\r\n  Vendor: Northwind Peripherals\r\n" + std::string(c.lines) +
                          " Product: LaserPro 4\r\n"),
              std::string::npos)
        << letter;
    // The field holds a single name although the letter may list several; it is then the last one
    // listed.
    EXPECT_EQ(r.req.attention, c.attention);
  }
}

TEST_F(RequestLetterTest, OnlyALetterForAVendorOutsideTheServiceInvitesIt) {
  // Zero is among the values because it is also the status of a vendor the database does not know.
  for (int32_t status : {kActiveVendorStatus, 0, 1, 5, 7}) {
    SCOPED_TRACE(status);
    SupportRequest r = ProblemReportWithDiagnostics();
    std::string letter = Compose(r, kLetterWidth, status);
    const bool invited =
        letter.find("If you were a Vendlink subscribing \r\nvendor, this problem report") !=
        std::string::npos;
    EXPECT_EQ(invited, status != kActiveVendorStatus);
    EXPECT_EQ(letter.find("www.vendlink.example") != std::string::npos,
              status != kActiveVendorStatus);
    // The invitation is the last paragraph, so its address ends the letter. The second condition
    // lets the active status pass, whose letter has no such paragraph.
    EXPECT_TRUE(letter.ends_with("subscribe@vendlink.example.\r\n") ||
                status == kActiveVendorStatus);
  }
  // Only Problem Reports and Registrations have such a paragraph.
  SupportRequest how_to = LetterRequest(RequestType::kHowTo);
  EXPECT_EQ(Compose(how_to, kLetterWidth, 0).find("subscribing"), std::string::npos);
}

TEST_F(RequestLetterTest, TheExclusionListNamesTheAreasLeftOut) {
  SupportRequest r = ProblemReportWithDiagnostics();
  // A letter followed by = or + is collected, a bare one is left out. Bare here are 9, 8, N, 3, I,
  // O and L, which gives the seven names below in the order of the string.
  r.collect.exclusion = "/E:M=G=C=9A+5=7=B=J=8D=N3IH=6=K=E=2=OL";
  std::string letter = Compose(r, kLetterWidth);
  EXPECT_NE(letter.find("Collection Exclusions:\r\n"
                        "          Com Ports\r\n          IRQ\r\n          Network\r\n"
                        "          DOS Benchmarks\r\n          Modem\r\n          Device Caps\r\n"
                        "          Power Management\r\n\r\n"),
            std::string::npos)
      << letter;
  EXPECT_EQ(ExcludedAreas("/E:M+G+C+9+A+5+7+B+J+8+D+N=3=I=H=6=K=E=2=O=L="),
            std::vector<std::string_view>{});
  // Bare are 8, 3, E, K, O and L; in the string before, each letter has its mark and the list is
  // empty.
  EXPECT_EQ(ExcludedAreas("/E:M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL"),
            (std::vector<std::string_view>{"IRQ", "DOS Benchmarks", "EMS Memory", "XMS Memory",
                                           "Device Caps", "Power Management"}));
}

TEST_F(RequestLetterTest, TheSummaryFollowsTheDiagnosticFile) {
  SupportRequest r = ProblemReportWithDiagnostics();
  test::DiagnosticFacts facts;
  facts.windows = false;
  facts.format_letter = 'A';  // version 0.8: no collector version line
  ASSERT_TRUE(test::MakeDiagnosticFile(r.package_path, facts));
  std::string letter = Compose(r, kLetterWidth);
  EXPECT_EQ(letter.find("Windows:"), std::string::npos);
  EXPECT_EQ(letter.find("QXD Version:"), std::string::npos);
  EXPECT_NE(letter.find("Collected On: 07/05/1996 09:07\r\n"), std::string::npos) << letter;

  // Version 3.10 is printed as a number, 4.0 as Windows 95, and -1 leaves the label without a
  // value. That last case differs from windows = false above, where the whole line is missing.
  for (auto [major, minor, text] : {std::tuple{3, 10, "Windows Version 3.10"},
                                    std::tuple{4, 0, "Windows 95"}, std::tuple{-1, 0, ""}}) {
    facts.windows = true;
    facts.windows_major = static_cast<int16_t>(major);
    facts.windows_minor = static_cast<int16_t>(minor);
    ASSERT_TRUE(test::MakeDiagnosticFile(r.package_path, facts));
    std::string with_windows = Compose(r, kLetterWidth);
    std::string line = *text ? std::string(" Windows: ") + text : std::string(" Windows:");
    EXPECT_NE(with_windows.find("\r\n" + line + "\r\n     DOS: 6.20\r\n"), std::string::npos)
        << with_windows;
  }

  // A file that is gone leaves out what it would have told.
  std::remove(r.package_path.c_str());
  // The request still asks for diagnostics, so composing goes on with defaults: DOS 0.00, and No
  // for CD-ROM and network.
  std::string without = Compose(r, kLetterWidth);
  EXPECT_EQ(without.find("Collected On:"), std::string::npos);
  EXPECT_EQ(without.find("Description: NetWidget"), std::string::npos);
  EXPECT_NE(without.find("\r\n     DOS: 0.00\r\n"), std::string::npos);
  EXPECT_NE(without.find("\r\n  CD-ROM: No\r\n Network: No\r\n"), std::string::npos);
}

TEST_F(RequestLetterTest, NoDiagnosticsNoSummary) {
  SupportRequest r = ProblemReportWithDiagnostics();
  // The file exists, but the data type decides. With kNone the summary is left out and two notes
  // take its place, one in the text and one under a rule of 40 dashes.
  r.collect.data_type = DataType::kNone;
  std::string letter = Compose(r, kLetterWidth);
  EXPECT_EQ(letter.find("SYSTEM CONFIGURATION SUMMARY"), std::string::npos);
  // The space at a break stays at the end of the line. The first line has 36 characters with it,
  // and System would bring it to 42, more than the 40 of the rule.
  EXPECT_NE(letter.find("\r\nThe user has chosen not to attach a \r\nSystem Diagnostic File or "
                        "unable to \r\nperform collection for this request.\r\n"),
            std::string::npos)
      << letter;
  EXPECT_NE(letter.find(std::string(40, '-') +
                        "\r\nSystem Diagnostic File is not attached \r\nto the Letter.\r\n"),
            std::string::npos)
      << letter;
}

TEST_F(RequestLetterTest, TheRestrictionOnlyWhenAllowed) {
  SupportRequest r = LetterRequest(RequestType::kFeedback);
  r.user.can_use_info = 0;
  EXPECT_EQ(Compose(r, kLetterWidth).find("may not be sold"), std::string::npos);
  r.user.can_use_info = 1;
  EXPECT_NE(Compose(r, kLetterWidth).find("The information in this request may not \r\nbe sold "),
            std::string::npos);
}

TEST_F(RequestLetterTest, BuildLetterReplacesThePrivateLetterFile) {
  SupportRequest r = LetterRequest(RequestType::kFeedback);
  r.dirs.data = dir_.path() + "Data";
  ASSERT_EQ(::mkdir(r.dirs.data.c_str(), 0700), 0);
  const std::string path = r.dirs.data + "/LETTERVW.RP_";
  EXPECT_EQ(LetterFilePath(r), path);

  LetterResult first = BuildLetter(r, LetterContext{});
  ASSERT_TRUE(first.written);
  EXPECT_EQ(dir_.Read("Data/LETTERVW.RP_"), first.text);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // An existing letter is replaced whole and keeps its mode.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // The new letter is shorter than the first, so bytes left over from the old one would show at
  // the end of the file.
  r.feedback_comment = "Shorter.";
  LetterResult second = BuildLetter(r, LetterContext{});
  ASSERT_TRUE(second.written);
  EXPECT_EQ(dir_.Read("Data/LETTERVW.RP_"), second.text);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(RequestLetterTest, ALetterThatCannotBeWrittenLeavesTheOldOne) {
  SupportRequest r = LetterRequest(RequestType::kFeedback);
  r.dirs.data = dir_.path() + "missing";
  // The directory does not exist, so nothing is written, yet the composed text still comes back to
  // the caller.
  LetterResult result = BuildLetter(r, LetterContext{});
  EXPECT_FALSE(result.written);
  EXPECT_FALSE(result.text.empty());

  r.dirs.data = dir_.path() + "Data";
  ASSERT_EQ(::mkdir(r.dirs.data.c_str(), 0700), 0);
  dir_.Write("Data/LETTERVW.RP_", "old letter");
  {
    // With room for only 4 bytes the letter cannot be written in full. The old one must therefore
    // stay in place until the new one is complete; writing straight into it would have destroyed
    // it by now. The limit lives only in this block, before the file is read back.
    test::FileSizeLimit full_disk(4);
    EXPECT_FALSE(BuildLetter(r, LetterContext{}).written);
  }
  EXPECT_EQ(dir_.Read("Data/LETTERVW.RP_"), "old letter");
}

class LetterContextTest : public test::VendorDbTest {};

TEST_F(LetterContextTest, VendorStatusComesFromTheDatabase) {
  // The last argument of VendorLine is the status. The request names vendor 7 until the test
  // changes it, hence the 5 in the first check.
  OpenWith({{"vendors", test::VendorLine(7, "Northwind Peripherals", "n@north.example", 5) +
                            test::VendorLine(8, "Active Co", "a@active.example", 3)}});
  ASSERT_TRUE(db_.IsOpen());
  SupportRequest r = test::LetterRequest(RequestType::kHowTo);
  EXPECT_EQ(MakeLetterContext(r, &db_, false).vendor_status, 5);
  r.req.vendor_code = 8;
  EXPECT_EQ(MakeLetterContext(r, &db_, false).vendor_status, 3);
  r.req.vendor_code = 99;  // not in the database: not a subscriber
  // An unknown vendor and a missing database are different cases: 0 brings the invitation into a
  // problem report or registration, while the active status returned without a database keeps it
  // out.
  EXPECT_EQ(MakeLetterContext(r, &db_, false).vendor_status, 0);
  // Without a database nothing says it is not one.
  EXPECT_EQ(MakeLetterContext(r, nullptr, false).vendor_status, kActiveVendorStatus);
  EXPECT_EQ(MakeLetterContext(r, nullptr, false).width, kLetterWidth);
  EXPECT_EQ(MakeLetterContext(r, nullptr, true).width, kLargeFontLetterWidth);
}

}  // namespace
}  // namespace vl
