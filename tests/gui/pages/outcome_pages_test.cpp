// The Send page as the StatusWindow draws it, and the Failed page's explanation and buttons.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/sending/send_operation.h"
#include "core/transmission/transfer_client.h"
#include "gui/pages/failed_page.h"
#include "gui/pages/send_page.h"
#include "gui/support/page_host.h"
#include "gui/support/pdf_text.h"
#include "gui/ui/help_window.h"

namespace vl::gui {
namespace {

// Page must have a static kId and a constructor taking the page info, the request and the host.
// Unlike a page that the test enters itself, this one has already been entered when the
// constructor returns.
template <class Page>
struct Rig {
  Rig() : page(*FindPageInfo(Page::kId), request, host) {
    page.resize(800, 560);
    page.EnterPage();
  }
  template <class T>
  T* Control(const char* name) {
    // The template keyword is needed because the type of page depends on the Page parameter;
    // without it the < would be read as a comparison.
    return page.template findChild<T*>(QString::fromLatin1(name));
  }
  // Declared before page, which is built from both, so that they exist first and are destroyed
  // last.
  SupportRequest request;
  test::PageHostStub host;
  Page page;
};

// Adds the id that Rig looks the page up by; the inherited constructors let Rig build it just like
// the real page.
struct Send : SendPage {
  static constexpr int kId = kPageSend;
  using SendPage::SendPage;
};
struct Failed : FailedPage {
  static constexpr int kId = kPageFailed;
  using FailedPage::FailedPage;
};

// Goes in as the reason for the failure and is expected back unchanged at the start of the shown
// explanation.
const char* const kExplanation =
    "Vendlink was not able to send your request sucessfully.  The line is busy. Please try again "
    "later.";

}  // namespace

// Each test makes its own page, but the help window is reached through a shared instance, so the
// test that opens it also closes it.
class OutcomePagesTest : public QObject {
  Q_OBJECT

 private slots:
  void theSendPageShowsOnlyTheStageUnderWay() {
    Rig<Send> rig;
    StatusWindow& status = rig.page.status();
    QVERIFY(rig.host.next);
    // Puts every stage in a known idle state, so that what is enabled afterwards comes from the
    // reports alone.
    status.Reset();
    for (int i = 0; i < kStageCount; ++i) {
      QVERIFY(!rig.page.stage_label(i)->isEnabled());
      QCOMPARE(rig.page.indicator(i)->picture(), StagePicture::kIdle);
    }
    // Logging in belongs to the stage at index 2. The stage before it must stay disabled, as
    // stages are not left lit once passed.
    status.Report(kProgressLoggingIn);
    QVERIFY(rig.page.stage_label(2)->isEnabled());
    QCOMPARE(rig.page.indicator(2)->picture(), StagePicture::kActive);
    QVERIFY(!rig.page.stage_label(1)->isEnabled());
    QCOMPARE(rig.Control<QLabel>("StatusLine")->text(), QStringLiteral("Logging in..."));

    // Names the file and gives its size, which the block reports that follow are measured against.
    status.Receiving("6AVP-001.007", 1000);
    status.Report(kProgressBlockReceived);
    QCOMPARE(rig.page.stage_label(3)->text(), QStringLiteral("Receiving"));
    QCOMPARE(rig.page.indicator(3)->picture(), StagePicture::kReceiving);
    // Moving on to the next stage returns the previous one to idle without a Reset().
    QCOMPARE(rig.page.indicator(2)->picture(), StagePicture::kIdle);
    QCOMPARE(rig.Control<QLabel>("StatusLine")->text(),
             QStringLiteral("Receiving File 6AVP-001.007..."));
    for (int i = 0; i < 3; ++i)
      status.Report(kProgressBlockReceived);
    // One block was reported above and three here, so 4 blocks stand at 512, or 128 each.
    QCOMPARE(rig.page.progress()->value(), 512);
    for (int i = 0; i < 4; ++i)
      status.Report(kProgressBlockReceived);
    // Four more make 8 x 128 = 1024, past the size of 1000, because the last block is only partly
    // filled. The value must be capped at the maximum, since QProgressBar ignores a value beyond
    // its range.
    QCOMPARE(rig.page.progress()->value(), rig.page.progress()->maximum());

    status.ShowMethod(SendMethod::kLan);
    status.ShowVendor("Northwind Systems");
    // With the LAN method this line shows a directory instead of a phone number.
    status.ShowNumber("/srv/vendlink/send/");
    QCOMPARE(rig.Control<QLabel>("SendMethodLine")->text(), QStringLiteral("LAN"));
    QCOMPARE(rig.Control<QLabel>("VendorLine")->text(), QStringLiteral("Northwind Systems"));
    QCOMPARE(rig.Control<QLabel>("NumberLine")->text(), QStringLiteral("/srv/vendlink/send/"));
  }

  void theWizardsCancelIsAcknowledgedOnTheStatusLine() {
    Rig<Send> rig;
    rig.page.status().Report(kProgressConnecting);
    rig.page.Command(PageCommand::kCancelTransmission, 1);
    QVERIFY(rig.page.status().cancelled());
    QCOMPARE(rig.Control<QLabel>("StatusLine")->text(), QStringLiteral("Acknowledging Cancel..."));
    // The transfer still logs out after a cancel, but its reports must not overwrite the
    // acknowledgement.
    rig.page.status().Report(kProgressLoggingOut);
    QCOMPARE(rig.Control<QLabel>("StatusLine")->text(), QStringLiteral("Acknowledging Cancel..."));
  }

  void theFailedPageShowsTheExplanation() {
    Rig<Failed> rig;
    QVERIFY(rig.host.next);
    // FailureExplanation() adds advice to the reason: here a check of the phone line for the
    // modem, then the pointer to the button.
    rig.page.ShowExplanation(FailureExplanation(kExplanation, SendMethod::kModem));
    QCOMPARE(rig.Control<QPlainTextEdit>("Explanation")->toPlainText(),
             QString::fromLatin1(kExplanation) +
                 QStringLiteral("\n\nCheck the phone line and make sure it is connected properly "
                                "to the modem.\n\nPress the \"Explain Failure\" button for "
                                "additional information about resolving this problem."));
    QCOMPARE(rig.Control<QLabel>("FailedText")->text(),
             QStringLiteral(
                 "Your request was not sent.  See the following explanation for assistance."));
    // A cancelled LAN request gets the pointer but no phone line advice. The whole text is
    // compared, so this also shows that a new explanation replaces the old one.
    rig.page.ShowExplanation(FailureExplanation("Canceled by User.", SendMethod::kLan));
    QCOMPARE(rig.Control<QPlainTextEdit>("Explanation")->toPlainText(),
             QStringLiteral("Canceled by User.\n\nPress the \"Explain Failure\" button for "
                            "additional information about resolving this problem."));
  }

  void retryAsksTheWizardAndExplainFailureOpensItsTopic() {
    Rig<Failed> rig;
    QTest::mouseClick(rig.Control<QPushButton>("RetryButton"), Qt::LeftButton);
    // The page does not resend anything itself; it passes the wish to its host, and the stub
    // counts it.
    QCOMPARE(rig.host.retries, 1);
    QTest::mouseClick(rig.Control<QPushButton>("ExplainFailureButton"), Qt::LeftButton);
    HelpWindow* help = HelpWindow::Instance();
    QVERIFY(help);
    QCOMPARE(help->context(), kExplainFailureHelp);
    QVERIFY(help->topic_found());
    QVERIFY(help->html().contains(QStringLiteral("Why a request was not sent")));
    help->close();
  }

  void printPrintsTheExplainFailureReport() {
    if (!test::HavePdfToText()) QSKIP("pdftotext (poppler-utils) is not installed");
    Rig<Failed> rig;
    rig.request.req.vendor = "Northwind Systems";
    rig.request.req.product = "NetWidget";
    rig.page.ShowExplanation(FailureExplanation(kExplanation, SendMethod::kModem));
    // The directory is deleted when this object goes out of scope, so the PDF has to be read
    // before the test ends.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("failure.pdf"));
    rig.page.set_printer_chooser(test::PrintToPdfFile(pdf));
    QTest::mouseClick(rig.Control<QPushButton>("PrintButton"), Qt::LeftButton);
    const QString text = test::PdfText(pdf);
    // Short phrases are used because a longer one could be split by a line break in the printed
    // report.
    QVERIFY2(text.contains(QStringLiteral("The line is busy")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Check the phone line")));
    // The pointer to the Explain Failure button makes sense only on screen, so the printed report
    // leaves it out.
    QVERIFY(!text.contains(QStringLiteral("for additional information")));
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::OutcomePagesTest)
#include "outcome_pages_test.moc"
