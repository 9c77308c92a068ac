// The report engine over a recording page device and over real PDF files read back with
// pdftotext: the line grid from the device, header and footer on every page, wrapping measured
// with the font, the font choice and the print dialog.
#include "gui/print/report_engine.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTemporaryDir>
#include <QTest>

#include "core/letters/reports.h"
#include "gui/print/print_status_window.h"
#include "gui/print/report_print.h"
#include "gui/support/modal.h"
#include "gui/support/pdf_text.h"
#include "gui/support/qtest_prompter.h"
#include "gui/support/recording_device.h"
#include "support/confirmation_numbers.h"

namespace vl::gui {
namespace {

// A fixed date lets the header text be compared exactly.
const QString kDate = QStringLiteral("07/05/1996 09:07");

// A reply of `lines` short lines.
ReplyEntry LongReply(int lines) {
  ReplyEntry entry(test::Conf("6AVP0042.02S"));
  entry.name = "6AVP0042.02S(0)";
  entry.vendor = "Northwind Peripherals";
  entry.date = "07/09/1996";
  entry.product = "LaserPro 4";
  entry.reply_text = "";
  entry.description = "Blank pages";
  // The lines are numbered from 1 so that a test can tell which one opens a page. Each ends in CR
  // LF, as the texts of the other reports here do.
  for (int i = 1; i <= lines; ++i)
    entry.reply_text += "Reply line " + std::to_string(i) + "\r\n";
  return entry;
}

// Keeps the page numbers in the order they were announced, so a skipped or repeated page shows up
// in the comparison.
class StatusLog : public PrintStatus {
 public:
  void ShowPage(int page) override { pages.push_back(page); }
  std::vector<int> pages;
};

// The four values under the vendor and product labels of the Explain Failure report. The serial
// number is distinctive enough to be found again by its text alone.
SupportRequest Request() {
  SupportRequest r;
  r.user.request_type = RequestType::kProblemReport;
  r.req.vendor = "Northwind Peripherals";
  r.req.product = "LaserPro 4";
  r.req.version = "1.2";
  r.req.serial_number = "LP4-000815";
  return r;
}

}  // namespace

class ReportEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void theGridComesFromTheDevice() {
    test::RecordingDevice device;  // 2400 x 3150 at 300 dpi
    ReportEngine engine(device, nullptr);
    QVERIFY(engine.Begin(ReportLayout{}, kDate));
    // 150 units are half an inch at 300 dpi, and the right edge is 2400 - 150. The middle, 1050,
    // is half of the 2100 units between the margins and is counted from the page's left edge, so
    // it lies left of the page's centre at 1200.
    QCOMPARE(engine.margin(), 150);
    QCOMPARE(engine.right_edge(), 2250);
    QCOMPARE(engine.middle(), 1050);
    // A 12 point line is 12 * 300 / 72 = 50 units, and 7 more make 57. The next check divides in
    // whole numbers: 3150 / 57 gives 55 lines and leaves 15 units unused.
    QCOMPARE(engine.line_height(), 12 * 300 / 72 + 7);
    QCOMPARE(engine.lines_per_page(), 3150 / 57);
    QCOMPARE(engine.indent(), 2 * QFontMetrics(engine.body_font()).averageCharWidth());
    QCOMPARE(engine.body_font().pixelSize(), 50);
    QCOMPARE(engine.body_font().weight(), QFont::Normal);
    QVERIFY(!engine.body_font().italic());
    // Integer division matters here: 14 * 300 / 72 is 58.33 and the expected size is 58 pixels.
    QCOMPARE(engine.heading_font().pixelSize(), 14 * 300 / 72);
    QCOMPARE(engine.heading_font().weight(), QFont::Bold);
    QVERIFY(engine.heading_font().italic());
    QVERIFY(engine.End());
    QVERIFY(device.ended());
    QCOMPARE(device.job_name(), QStringLiteral("Vendlink"));
  }

  void theFaceIsTheWantedOneOrOneOfItsMetrics() {
    struct Case {
      QStringList installed;
      QString face;
    };
    // With no suitable face installed the expected answer is the system's default sans serif
    // family. It differs between machines, so it is asked for here and not written out.
    QFont sans;
    sans.setStyleHint(QFont::SansSerif);
    // The cases go down the order of preference: the wanted face, found regardless of case but
    // returned in its installed spelling; a face with the same metrics; then the second choice and
    // its metric equivalent; then the default. Liberation Sans beats Liberation Mono although it
    // comes later in the list, so the order of installation does not count. An empty list gives an
    // empty name.
    const Case cases[] = {
        {{"DejaVu Sans", "Arial", "Liberation Sans"}, "Arial"},
        {{"DejaVu Sans", "arial"}, "arial"},
        {{"DejaVu Sans", "Liberation Mono", "Liberation Sans"}, "Liberation Sans"},
        {{"Arimo"}, "Arimo"},
        {{"DejaVu Sans", "Courier New"}, "Courier New"},
        {{"DejaVu Sans", "Liberation Mono"}, "Liberation Mono"},
        {{"DejaVu Sans"}, sans.defaultFamily()},
        {{}, QString()},
    };
    for (const Case& c : cases)
      QCOMPARE(ChooseFace(QStringLiteral("Arial"), QStringLiteral("Courier New"), c.installed),
               c.face);
    // What this machine prints with.
    test::RecordingDevice device;
    ReportEngine engine(device, nullptr);
    QVERIFY(engine.Begin(ReportLayout{}, kDate));
    QCOMPARE(engine.body_font().family(),
             ChooseFace(QStringLiteral("Arial"), QStringLiteral("Courier New"),
                        QFontDatabase::families()));
  }

  void everyPageHasItsHeaderAndFooter() {
    test::RecordingDevice device;
    StatusLog status;
    QVERIFY(PrintReport(device, ReplyFromVendorReport(LongReply(200)), kDate, &status));
    // 220 lines at 49 a page (two for the header, up to 5 before the end kept free).
    QCOMPARE(device.pages(), 5);
    QCOMPARE(status.pages, (std::vector<int>{1, 2, 3, 4, 5}));
    for (int page = 1; page <= device.pages(); ++page) {
      // The texts come in the order they were drawn: the two header texts first, the page number
      // last. The check at the end of this test relies on that too, taking index 2 as the first
      // body line.
      const QStringList texts = device.TextsOn(page);
      QCOMPARE(texts.value(0), QStringLiteral("Vendlink"));
      QCOMPARE(texts.value(1), kDate);
      QCOMPARE(texts.last(), QStringLiteral("Page %1").arg(page));
    }
    // No line runs into the footer: the last body line of a full page stands above its rule.
    const int footer_y = (3150 / 57 - 5 + 4) * 57;
    // The rule stands at row 55 - 5 + 4 = 54, which is y = 3078 of 3150. The page number belongs
    // to the footer, so it is the one text left out.
    for (const auto& t : device.texts)
      if (!t.text.startsWith(QStringLiteral("Page "))) QVERIFY(t.box.bottom() < footer_y);
    // Page 1 holds 11 lines before the reply: the title block, four labels, a rule, a blank line
    // and the heading.
    QCOMPARE(device.TextsOn(2).value(2), QStringLiteral("Reply line 39"));
  }

  void labelsAndValuesStandEitherSideOfTheMiddle() {
    test::RecordingDevice device;
    // The CR LF pairs make three lines: the reason, an empty one and the hint about the button.
    // The checks at the end expect the first two on paper and the third dropped.
    ReportLayout report = ExplainFailureReport(Request(), "No dial tone.\r\n\r\nPress the button.");
    QVERIFY(PrintReport(device, report, kDate));
    const QStringList texts = device.TextsOn(1);
    for (const char* label : {"Vendor:", "Product:", "Version:", "SN:"})
      QVERIFY2(texts.contains(QString::fromLatin1(label)), label);
    // A label must end in exactly one colon: a doubled one would show up as the first text, a
    // missing one as the second.
    QVERIFY(!texts.contains(QStringLiteral("Vendor::")));
    QVERIFY(!texts.contains(QStringLiteral("SN")));
    for (const auto& t : device.texts) {
      if (t.text == QStringLiteral("SN:")) {
        QCOMPARE(t.alignment, Qt::AlignRight);
        QCOMPARE(t.box.left(), 150);
        // QRect::right() is left + width - 1, hence the + 1. The label's box thus spans 150 to
        // 1050, and right alignment makes the label end at the middle.
        QCOMPARE(t.box.right() + 1, 1050);
      }
      if (t.text == QStringLiteral("LP4-000815")) {
        QCOMPARE(t.alignment, Qt::AlignLeft);
        // The value starts beyond the middle, not at it, which keeps a gap between it and its
        // label.
        QVERIFY(t.box.left() > 1050);
      }
    }
    // The explanation without its last line; its empty line stays.
    const int first = static_cast<int>(texts.indexOf(QStringLiteral("No dial tone.")));
    // indexOf gives -1 for a missing text, and the next check would then look at the first header
    // text instead.
    QVERIFY(first > 0);
    QCOMPARE(texts.value(first + 1), QString());
    QVERIFY(!texts.join(u'|').contains(QStringLiteral("Press the button")));
  }

  void aWordLongerThanTheValueSpanIsCutAtItsWidth() {
    test::RecordingDevice device;
    ReportLayout report;
    // 400 letters without a space leave the wrapping no break character, so it has to cut inside
    // the word.
    const std::string word(400, 'W');
    report.LabelValue("SN", word);
    QVERIFY(PrintReport(device, report, kDate));
    // This second engine prints no text. It is begun on the same device only to learn the margins
    // and the indent the report was laid out with.
    ReportEngine engine(device, nullptr);
    QVERIFY(engine.Begin(report, kDate));
    // Values run from one indent right of the middle to the right margin: 2250 - (1050 + indent).
    const int span = engine.right_edge() - (engine.middle() + engine.indent());
    QStringList pieces;
    QFont font;
    for (const auto& t : device.texts) {
      // No header, label or footer text on this page starts with a W, so the first letter is
      // enough to pick out the pieces of the value.
      if (!t.text.startsWith(u'W')) continue;
      pieces << t.text;
      // The pieces are measured with the font they were drawn in, so the widths below match what
      // the wrapping saw.
      font = t.font;
    }
    QVERIFY(pieces.size() > 1);
    const QFontMetrics metrics(font);
    // The loop variable has to stay a reference: the last piece, which may be shorter, is
    // recognised by its address.
    for (const QString& piece : pieces) {
      QVERIFY(metrics.horizontalAdvance(piece) <= span);
      // Every piece but the last is as long as fits.
      if (&piece != &pieces.back()) QVERIFY(metrics.horizontalAdvance(piece + u'W') > span);
    }
    // Joined without a separator the pieces must give the word again, so no letter was lost or
    // doubled at a cut.
    const QString joined = pieces.join(QString());
    QCOMPARE(joined, QString::fromStdString(word));
  }

  void wrappingBreaksAfterTheLastBreakCharacterThatFits() {
    test::RecordingDevice device;
    ReportLayout report;
    std::string text;
    // Every word is followed by a space, the last one too, so a line that breaks correctly ends in
    // a space wherever it breaks.
    for (int i = 0; i < 30; ++i)
      text += "word" + std::to_string(i) + " ";
    report.Text(text);
    QVERIFY(PrintReport(device, report, kDate));
    QStringList body = device.TextsOn(1).mid(2);  // after the header
    body.removeLast();                            // the footer
    QVERIFY(body.size() > 1);
    // The space at a break stays at the end of its line. Were it dropped or moved to the next
    // line, this join or the loop below would fail.
    QCOMPARE(body.join(QString()), QString::fromStdString(text));
    for (const QString& line : body)
      QVERIFY2(line.endsWith(u' '), qPrintable(line));
  }

  void nothingIsPrintedWhenTheDeviceCannotStart() {
    test::RecordingDevice device;
    // The failure must reach the caller as false, and it must come before the header of the first
    // page is drawn.
    device.begin_succeeds = false;
    QVERIFY(!PrintReport(device, ReportLayout{}, kDate));
    QVERIFY(device.texts.empty());
  }

  void aPrinterThatCannotStartIsReported() {
    test::QtTestPrompter prompter;
    prompter.Expect("The report could not be printed.");
    // Takes the place of the print dialog: it sets up the printer and returns true, as if the user
    // had accepted. The directory does not exist, so the failure comes from starting the print
    // job, and the result has to be kFailed and not kCancelled.
    const auto unwritable = [](QPrinter& printer, QWidget*) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QStringLiteral("/nonexistent/dir/report.pdf"));
      return true;
    };
    QCOMPARE(
        PrintWithDialog(nullptr, ExplainFailureReport(Request(), "Busy."), prompter, unwritable),
        PrintOutcome::kFailed);
    // Shows that the user was told: the expected message did come up.
    QVERIFY(prompter.AllAnswered());
  }

  void theStatusWindowNamesThePage() {
    PrintStatusWindow window;
    // Nothing here calls show(), so the visibility check below proves that announcing a page
    // brings the window up by itself.
    window.ShowPage(3);
    QCOMPARE(window.windowTitle(), QStringLiteral("Printer Status"));
    QCOMPARE(window.text(), QStringLiteral("Now printing page 3."));
    QVERIFY(window.isVisible());
  }

  void aReportPrintedToPdfReadsBack() {
    if (!test::HavePdfToText()) QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("reply.pdf"));
    QString error;
    QVERIFY2(PrintToPdf(ReplyFromVendorReport(LongReply(200)), pdf, &error), qPrintable(error));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(pdf).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);  // a new file is private
    const int pages = test::PdfPages(pdf);
    // Only a lower bound is checked, and the loop takes the count from the PDF itself, so the test
    // does not depend on where a real page breaks.
    QVERIFY(pages >= 3);
    for (int page = 1; page <= pages; ++page) {
      // Giving the same page as first and last limits the text to that page, so a header or footer
      // missing on one page cannot be hidden by another.
      const QString text = test::PdfText(pdf, page, page);
      QVERIFY(text.contains(QStringLiteral("Vendlink")));
      QVERIFY2(text.contains(QStringLiteral("Page %1").arg(page)), qPrintable(text));
    }
    const QString first = test::PdfText(pdf, 1, 1);
    for (const char* line :
         {"Vendlink Support Network", "Vendlink Version 2.11", "Reply From Vendor Report",
          "Conf No:", "6AVP0042.02S(0)", "The vendor's reply is:", "Reply line 1"})
      QVERIFY2(first.contains(QString::fromLatin1(line)), line);
    // The description is printed after the reply, so finding it on the last page shows that the
    // report was not cut off.
    QVERIFY(test::PdfText(pdf, pages, pages).contains(QStringLiteral("Blank pages")));
  }

  void theExplainFailureReportInPdf() {
    if (!test::HavePdfToText()) QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("failure.pdf"));
    // Laid out like the text of a failure page, whose last paragraph speaks of a button. That
    // paragraph makes no sense on paper and must not be printed.
    const std::string failed_page =
        "Canceled by User.\r\n\r\nCheck the phone line and make sure it is connected properly "
        "to the modem.\r\n\r\nPress the \"Explain Failure\" button for additional information "
        "about resolving this problem.";
    QVERIFY(PrintToPdf(ExplainFailureReport(Request(), failed_page), pdf));
    const QString text = test::PdfText(pdf);
    for (const char* line : {"Explain Failure Report", "SN:", "LP4-000815", "Vendor:",
                             "Your Problem Report request was not sent for the following reasons:",
                             "Canceled by User.", "Check the phone line", "Page 1"})
      QVERIFY2(text.contains(QString::fromLatin1(line)), line);
    // The closing quote is part of the search text, since the report's own title also contains the
    // words Explain Failure.
    QVERIFY(!text.contains(QStringLiteral("Explain Failure\" button")));
    QVERIFY(!text.contains(QStringLiteral("Vendor::")));
  }

  void thePrintDialogPrintsToAFileOrNothing() {
    if (!test::HavePdfToText()) QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("dialog.pdf"));
    test::QtTestPrompter prompter;
    ReplyRecord reply(test::Conf("6AVP0042.02S"));
    reply.vendor_name = "Northwind Peripherals";
    reply.reply_program = "/home/grace/Reply/R.EXE";
    // A span over the single record, so nothing is copied into a list. One record also picks the
    // singular wording checked at the end.
    ReportLayout report = RepliesReceivedReport(std::span(&reply, 1));

    // Starts as true so that the check fails if the dialog never came up and the handler never
    // ran.
    bool had_range = true;
    // The handler has to be in place before PrintWithDialog is called, because the modal dialog
    // holds up that call until it is closed.
    test::WhenModal<QPrintDialog>([&](QPrintDialog* dialog) {
      had_range = dialog->testOption(QAbstractPrintDialog::PrintPageRange) ||
                  dialog->testOption(QAbstractPrintDialog::PrintSelection);
      dialog->reject();
    });
    QCOMPARE(PrintWithDialog(nullptr, report, prompter), PrintOutcome::kCancelled);
    QVERIFY(!had_range);
    QVERIFY(!QFile::exists(pdf));

    test::WhenModal<QPrintDialog>([&](QPrintDialog* dialog) {
      // The widgets are found by their object names inside Qt's dialog. The printer list may be
      // absent; if it is there, an entry naming PDF is chosen so that the output goes to a file.
      if (auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"))) {
        for (int i = 0; i < printers->count(); ++i)
          if (printers->itemText(i).contains(QStringLiteral("PDF"))) printers->setCurrentIndex(i);
      }
      auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
      QVERIFY(file);
      // The file name is set after the printer was chosen, and accept() comes last because it
      // starts the printing with what the dialog then holds.
      file->setText(pdf);
      dialog->accept();
    });
    QCOMPARE(PrintWithDialog(nullptr, report, prompter), PrintOutcome::kPrinted);
    const QString text = test::PdfText(pdf);
    QVERIFY(text.contains(QStringLiteral("Replies Received Report")));
    QVERIFY(text.contains(QStringLiteral("You have received one reply.")));
    QVERIFY(text.contains(QStringLiteral("Reply file: /home/grace/Reply/R.EXE")));
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::ReportEngineTest)
#include "report_engine_test.moc"
