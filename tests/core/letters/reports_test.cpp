/*
 * Checks the page layouts of the printed reports: the failure explanation, the list of received
 * replies, a single vendor reply and the request letter in its five types. A builder returns a
 * ReportLayout, which is a list of items with type sizes beside it. Outline flattens the items
 * into strings, and the tests compare whole outlines or look for single lines, so nothing has to
 * be printed. Requests come from LetterRequest; values a test expects but does not set, such as
 * the serial number, belong to that helper.
 */
#include "core/letters/reports.h"

#include <gtest/gtest.h>

#include "support/confirmation_numbers.h"
#include "support/letter_fixture.h"

namespace vl {
namespace {

using Kind = ReportItem::Kind;

// The items as one line each: kind, label, text.
std::vector<std::string> Outline(const ReportLayout& report) {
  // The kinds handled here give one string per item, so an index into the outline is also an index
  // into report.items. The tests that pick out a line by number count on that.
  std::vector<std::string> lines;
  for (const ReportItem& item : report.items) {
    switch (item.kind) {
      case Kind::kTitleBlock:
        lines.push_back("title " + item.text);
        break;
      case Kind::kLabelValue:
        lines.push_back(item.label + " | " + item.text);
        break;
      case Kind::kText:
        lines.push_back("text " + item.text);
        break;
      case Kind::kBlank:
        lines.push_back("blank");
        break;
      case Kind::kRule:
        lines.push_back("rule");
        break;
    }
  }
  return lines;
}

TEST(Reports, ExplainFailureLeavesOutTheHint) {
  SupportRequest r = test::LetterRequest(RequestType::kInformation);
  const std::string failed_page =
      "No dial tone.\r\n\r\nCheck the phone line and make sure it is connected properly to the "
      "modem.\r\n\r\nPress the \"Explain Failure\" button for additional information about "
      "resolving this problem.";
  // The last line break and all that follows it are dropped. Two breaks stand before the hint, so
  // one of them stays at the end of the printed text.
  ReportLayout report = ExplainFailureReport(r, failed_page);
  EXPECT_EQ(report.document_title, "Vendlink");
  EXPECT_EQ(report.body_points, 12);
  EXPECT_EQ(report.heading_points, 14);
  EXPECT_EQ(
      Outline(report),
      (std::vector<std::string>{
          "title Explain Failure Report", "Vendor: | Northwind Peripherals",
          "Product: | LaserPro 4", "Version: | 1.2", "SN: | LP4-000815", "rule", "blank",
          "text Your Product Information request was not sent for the following reasons:", "blank",
          "text No dial tone.\r\n\r\nCheck the phone line and make sure it is connected "
          "properly to the modem.\r\n"}));

  // One line, an empty line and the hint: the first line and the empty one.
  EXPECT_EQ(ExplainFailureReport(r, "Busy.\r\n\r\nPress the button.").items.back().text,
            "Busy.\r\n");
  // A text without a line break is printed whole.
  EXPECT_EQ(ExplainFailureReport(r, "Canceled by User.").items.back().text, "Canceled by User.");
}

TEST(Reports, RepliesReceivedCountsAndListsTheReplies) {
  std::vector<ReplyRecord> replies = {ReplyRecord(test::Conf("6AVP0042.02S")),
                                      ReplyRecord(test::Conf("6AVH0043.02S"))};
  replies[0].vendor_name = "Northwind Peripherals";
  replies[0].reply_program = "/home/grace/Reply/6AVP0042.02S/REPLY0/6AVP0042.EXE";
  replies[1].vendor_name = "Southwind";
  replies[1].reply_program = "/home/grace/Reply/6AVH0043.02S/REPLY0/6AVH0043.EXE";
  // The span shows the builder the first record alone, without a copy, which brings out the
  // singular wording.
  ReportLayout one = RepliesReceivedReport(std::span(replies).first(1));
  EXPECT_EQ(Outline(one),
            (std::vector<std::string>{
                "title Replies Received Report", "rule", "blank",
                "text You have received one reply.", "blank", "text Reply 1:",
                "text Conf No: 6AVP0042.02S", "text Received from: Northwind Peripherals",
                "text Reply file: /home/grace/Reply/6AVP0042.02S/REPLY0/6AVP0042.EXE", "blank"}));
  ReportLayout two = RepliesReceivedReport(replies);
  EXPECT_EQ(Outline(two)[3], "text You have received a total of 2 replies:");
  // Five items open the report and each reply adds five, its closing blank included. Reply 2
  // therefore starts at 5 + 5 = 10, and two replies make 5 + 2 × 5 = 15 items.
  EXPECT_EQ(Outline(two)[10], "text Reply 2:");
  EXPECT_EQ(two.items.size(), 15u);
}

TEST(Reports, ReplyFromVendorGivesTheRequestItsLineBreaksBack) {
  ReplyEntry entry(test::Conf("6AVP0042.02S"));
  // The report prints this name under Conf No, with its (0), and not the bare confirmation number
  // the entry was built from.
  entry.name = "6AVP0042.02S(0)";
  entry.vendor = "Northwind Peripherals";
  entry.date = "07/09/1996";
  entry.product = "LaserPro 4";
  entry.reply_text = "Install driver 4.1.\r\nIt fixes the blank pages.";
  entry.attached_files = "/HOME/GRACE/REPLY/6AVP0042.02S/REPLY0/DRIVER.ZIP\r\n";
  // The byte pair BB BC stands for a line break in the description, and the report turns it into
  // CR LF. The literal can run straight on because s is not a hex digit and so cannot be drawn
  // into the escape.
  entry.description = "Blank pages\xBB\xBCsince the update.";
  EXPECT_EQ(Outline(ReplyFromVendorReport(entry)),
            (std::vector<std::string>{
                "title Reply From Vendor Report", "Conf No: | 6AVP0042.02S(0)",
                "Vendor: | Northwind Peripherals", "Date: | 07/09/1996", "Product: | LaserPro 4",
                "rule", "blank", "text The vendor's reply is:",
                "text Install driver 4.1.\r\nIt fixes the blank pages.", "blank", "blank",
                "text The vendor has attached the following files to this reply:",
                "text /HOME/GRACE/REPLY/6AVP0042.02S/REPLY0/DRIVER.ZIP\r\n", "blank", "blank",
                "text Your request was:", "text Blank pages\r\nsince the update.", "blank"}));

  // Paths are UTF-8 on disk; the report prints them single-byte, as every text of a report.
  entry.attached_files = "/home/grace/Reply/R\xC3\xA9sum\xC3\xA9.txt\r\n";
  // Item 12 is the list of attached files. C3 A9, the two UTF-8 bytes of é, must come out as the
  // single byte E9.
  EXPECT_EQ(Outline(ReplyFromVendorReport(entry))[12],
            "text /home/grace/Reply/R\xE9sum\xE9.txt\r\n");
  std::vector<ReplyRecord> received = {ReplyRecord(test::Conf("6AVP0042.02S"))};
  received[0].reply_program = "/home/grace/Reply/\xC3\xA9t\xC3\xA9.EXE";
  // Item 8 is the file line of the first reply: five opening items, then the lines for Reply, Conf
  // No and Received from.
  EXPECT_EQ(Outline(RepliesReceivedReport(received))[8],
            "text Reply file: /home/grace/Reply/\xE9t\xE9.EXE");
}

TEST(Reports, ThePrintedLetterOfAProblemReport) {
  SupportRequest r = test::LetterRequest(RequestType::kProblemReport);
  // A confirmation in the user record belongs to an earlier sending. It is printed as Previous
  // Conf. together with its date, while Conf No still says Not Sent.
  r.user.confirmation = test::Conf("6AVP0042.02S");
  r.user.sent_date = "07/05/1996 @ 9:07";
  // The context is filled in by hand, so this test needs no diagnostic file. Members left alone
  // keep their defaults, which is what the two checks at the end rely on: no Windows line and no
  // QXD version.
  LetterContext context;
  context.diagnostics.has_description = true;
  context.diagnostics.description = "LaserPro 4: 1.2";
  context.diagnostics.dos_major = 6;
  context.diagnostics.dos_minor = 22;
  ReportLayout report = LetterReport(r, context);
  // The letter is set two points smaller than the failure report: 10 and 12 against 12 and 14.
  EXPECT_EQ(report.body_points, 10);
  EXPECT_EQ(report.heading_points, 12);
  EXPECT_EQ(report.fallback_face, "Courier New");
  std::vector<std::string> outline = Outline(report);
  // Looks for a whole line anywhere in the outline, so apart from the title the order of the items
  // is not checked in this test.
  auto has = [&](const std::string& line) {
    return std::find(outline.begin(), outline.end(), line) != outline.end();
  };
  EXPECT_EQ(outline.front(), "title Problem Report");
  for (const char* line :
       {"Address: | 14 Quay Street\r\nUnit 3",
        "Contact: | EMail",
        "Type of Support: | 90 Days",
        "Service Level: | Gold Line",
        "Conf No: | Not Sent",
        "Previous Conf.: | 6AVP0042.02S",
        "Sent: | 07/05/1996 @ 9:07",
        "Attn: | Technical Support",
        "Symptoms/Keywords: | Paper jams\r\nPrints blank pages",
        "There are 2 user file(s) attached: | /home/grace/printer.log\r\n/home/grace/win.ini",
        "There are 1 vendor file(s) requested: | /etc/printcap",
        "text User has attached a System Diagnostic\nFile to this request.",
        "text SYSTEM CONFIGURATION SUMMARY",
        "DOS: | 6.22",
        "Floppy: | 1.44M(3 1/2\") Floppy\r\n1.2M(5 1/4\") Floppy",
        "Information From: | VENDLINK.QX_",
        "Collect Method: | Minimum/Windowed",
        "Collection Exclusions: | Com Ports\r\nIRQ\r\nNetwork\r\nDOS Benchmarks\r\nModem\r\n"
        "Device Caps\r\nPower Management",
        "Description: | LaserPro 4: 1.2",
        "text The information in this request may not be sold or used except in connection "
        "with support from vendor requested."})
    EXPECT_TRUE(has(line)) << line;
  EXPECT_FALSE(has("Windows: | Windows Version 0.0"));  // no Windows record
  // Compares the label alone, so a version line would be caught whatever its value.
  EXPECT_FALSE(std::any_of(outline.begin(), outline.end(),
                           [](const std::string& l) { return l.starts_with("QXD Version"); }));
}

TEST(Reports, ThePrintedLetterOfEachOtherType) {
  auto outline = [](RequestType type) {
    SupportRequest r = test::LetterRequest(type);
    // Switches off the closing sentence about the use of the information, so the lists below end
    // with the items of the type itself.
    r.user.can_use_info = 0;
    return Outline(LetterReport(r, LetterContext{}));
  };
  auto tail_after_sn = [](std::vector<std::string> lines) {
    // The lines down to the serial number are the head of the letter, and what follows depends on
    // the type. The SN line has to be present, because the tail is counted from it.
    auto sn = std::find(lines.begin(), lines.end(), "SN: | LP4-000815");
    return std::vector<std::string>(sn + 1, lines.end());
  };
  EXPECT_EQ(tail_after_sn(outline(RequestType::kHowTo)),
            (std::vector<std::string>{"blank",
                                      "Comments: | How do I print on both sides of the paper?"}));
  EXPECT_EQ(tail_after_sn(outline(RequestType::kFeedback)),
            (std::vector<std::string>{
                "blank", "Comments: | The new manual is much clearer.\r\nThank you."}));
  EXPECT_EQ(
      tail_after_sn(outline(RequestType::kInformation)),
      (std::vector<std::string>{"blank", "I am interested in: | Pricing and Ordering\r\nEmployment",
                                "Description: | Please send a price list for the 4 series."}));
  // Of the four types here only the registration says something about diagnostics: its last item
  // tells that no file is attached. Some labels carry a line break of their own, which belongs to
  // the expected text.
  EXPECT_EQ(tail_after_sn(outline(RequestType::kRegistration)),
            (std::vector<std::string>{
                "blank", "Type of Business?: | Small Business (100 or less employees)",
                "Your Occupation?: | PC/Software Support Staff",
                "Number of PCs at\n this location?: | 6-25",
                "How did you hear\nabout our Product?: | Product Review",
                "Where did you buy\nthis product?: | Purchased Retail",
                "Additional Information: | multiple user licensing\r\ninvestor info",
                "Comments: | Bought with the office move.", "blank",
                "text The user has chosen not to attach a\nSystem Diagnostic File or unable to "
                "perform collection for this request."}));
  // The Attn line stands before the serial number and is therefore not in the tail. The two topics
  // of the request lead to two departments, held in one value and split by CR LF.
  std::vector<std::string> info = outline(RequestType::kInformation);
  EXPECT_NE(std::find(info.begin(), info.end(), "Attn: | Human Resources\r\nSales"), info.end());
}

}  // namespace
}  // namespace vl
