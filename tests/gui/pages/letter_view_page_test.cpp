// The Letter View page: the letter of the request in a read-only fixed-pitch view, rebuilt on
// activation, after a save and when the options change; Save, Print and the send method.
#include "gui/pages/letter_view_page.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "core/diagnostics/container.h"
#include "core/letters/request_letter.h"
#include "core/platform/paths.h"
#include "core/request/outbox.h"
#include "gui/support/page_host.h"
#include "gui/support/pdf_text.h"
#include "gui/support/qtest_prompter.h"
#include "gui/wizard/wizard_fixture.h"
#include "support/diagnostic_file.h"
#include "support/dir_listing.h"
#include "support/letter_fixture.h"
#include "support/real_conditions.h"
#include "support/temp_home.h"

namespace vl::gui {
namespace {

using Host = test::PageHostStub;

// Starts with a space because the tests append it directly after the full stop that ends an
// expected failure message.
const std::string kNothingLost =
    " Nothing you entered is lost: the request stays as it is in the wizard.";

// The page over a request whose directories lie in a temporary home.
struct Rig {
  // Fills in the request but does not enter the page, so a test can still change the request
  // before the first letter is built by EnterPage().
  explicit Rig(RequestType type, bool large_fonts = false)
      : request(test::LetterRequest(type)), page(*FindPageInfo(kPageLetterView), request, host) {
    // Joined without a separator, so this relies on path() ending in one. LetterFile() reads the
    // same directory as Data/ under home.
    request.dirs.data = home.path() + "Data";
    ::mkdir(request.dirs.data.c_str(), 0700);
    request.request_file = home / "VENDLINK.REQ";
    // Only a problem report starts with a diagnostic package here. Its file name is what the first
    // letter shows after "Information From:" until a save replaces it.
    if (type == RequestType::kProblemReport) {
      request.package_path = request.dirs.data + "/VENDLINK.QX_";
      test::MakeDiagnosticFile(request.package_path);
    }
    // Set before any EnterPage(), because the font size decides the width the letter is laid out
    // for.
    page.set_large_fonts(large_fonts);
    page.resize(900, 600);
  }
  QString Shown() const { return page.view()->toPlainText(); }
  // Reads the file back from disk, always under Data in the temporary home. It does not follow a
  // test that later points request.dirs.data elsewhere.
  std::string LetterFile() const { return home.Read("Data/LETTERVW.RP_"); }
  template <class T>
  T* Control(const char* name) {
    // findChild() matches both the object name and the type and gives null otherwise, so the
    // widgets' object names are part of what these tests depend on.
    return page.findChild<T*>(QString::fromLatin1(name));
  }

  // The order of these members matters. The page is built from request and host, so it comes after
  // them and is destroyed before them; home comes first, so the directory outlasts everything that
  // uses it.
  test::TempDir home;
  SupportRequest request;
  Host host;
  LetterViewPage page;
};

// The letter file ends its lines with CR LF while the view's plain text has a bare LF, so the two
// compare equal only after this conversion. Latin-1 turns each byte into one character.
QString AsShown(const std::string& letter) {
  return QString::fromLatin1(letter).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. Every test builds its own rig, so no request, directory or page state
// passes between them.
class LetterViewPageTest : public QObject {
  Q_OBJECT

 private slots:
  // The two rows differ in both respects: one is a report with a package at normal width, the
  // other a request without one at the large-font width.
  void theLetterIsShownAsItIsWritten_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("large");
    QTest::newRow("Problem Report") << int(RequestType::kProblemReport) << false;
    QTest::newRow("Information, large fonts") << int(RequestType::kInformation) << true;
  }
  void theLetterIsShownAsItIsWritten() {
    QFETCH(int, type);
    QFETCH(bool, large);
    Rig rig(FromStoredNumber<RequestType>(static_cast<int16_t>(type)), large);
    QVERIFY(rig.page.EnterPage());
    QVERIFY(rig.host.next);
    const std::string letter = rig.LetterFile();
    // This shows only that view and file agree; the heading check below ties them to a known
    // layout.
    QCOMPARE(rig.Shown(), AsShown(letter));
    const int width = large ? kLargeFontLetterWidth : kLetterWidth;
    // The heading has 24 characters and is centred by leading spaces, rounded down. A width of 80,
    // for example, would need (80 - 24) / 2 = 28 spaces.
    QVERIFY(letter.starts_with(std::string(static_cast<size_t>((width - 24) / 2), ' ') +
                               "Vendlink Support Network\r\n"));
    QVERIFY(rig.page.view()->isReadOnly());
    // The layout is made with spaces, so a proportional font or wrapped lines would break its
    // columns and centring.
    QVERIFY(QFontInfo(rig.page.view()->font()).fixedPitch());
    QCOMPARE(rig.page.view()->lineWrapMode(), QPlainTextEdit::NoWrap);
    struct stat st {};
    QCOMPARE(::stat((rig.home / "Data/LETTERVW.RP_").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions. The letter holds personal
    // details, so only its owner may read it; a usual 0666 creation under umask 022 would give
    // 0644 and fail here.
    QCOMPARE(st.st_mode & 0777, 0600u);
  }

  void theLetterIsBuiltAgainOnEveryActivationAndOptionsChange() {
    Rig rig(RequestType::kFeedback);
    QVERIFY(rig.page.EnterPage());
    rig.request.feedback_comment = "Changed on the type page.";
    // Entering again without leaving is enough to pick up the change: the page may not keep the
    // letter it built the first time.
    QVERIFY(rig.page.EnterPage());
    QVERIFY(rig.Shown().contains(QStringLiteral("Changed on the type page.")));
    // Stands in for the options dialog: the request is changed directly, then the page is told to
    // rebuild.
    rig.request.user.can_use_info = 0;
    rig.request.send.send_method = SendMethod::kLan;
    rig.page.Command(PageCommand::kRebuildLetter, 0);
    QVERIFY(!rig.Shown().contains(QStringLiteral("may not be sold")));
    // The command refreshes the send method box from the request as well as the letter. The
    // opposite direction, from box to request, is tested in eachMethodIsAWayToSend.
    QCOMPARE(rig.Control<QComboBox>("SendMethod")->currentText(), QStringLiteral("LAN"));
  }

  void aLetterThatCannotBeWrittenIsReportedAndTheViewKeepsItsText() {
    Rig rig(RequestType::kHowTo);
    QVERIFY(rig.page.EnterPage());
    const QString before = rig.Shown();
    // Changed after the first activation so that the view already has text to keep. The new
    // comment makes the request differ from that text, so a view updated despite the failed write
    // would be noticed.
    rig.request.dirs.data = rig.home / "gone";
    rig.request.how_to_comment = "Never shown.";
    // The answer is queued before the call because the prompt comes up, and must be answered,
    // while EnterPage() is still running.
    rig.host.script.Expect("ERROR: Letter file could not be created!\n\n" +
                               rig.home / "gone/LETTERVW.RP_" +
                               " could not be written: no such file or directory.\n\nThe "
                               "folder it goes in is gone: it was moved or removed. Make it "
                               "again, then try again." +
                               kNothingLost,
                           PromptAnswer::kOk, "Vendlink");
    // A letter that cannot be written does not refuse the activation: EnterPage() still returns
    // true.
    QVERIFY(rig.page.EnterPage());
    QVERIFY(rig.host.script.AllAnswered());
    QCOMPARE(rig.Shown(), before);
  }

  void saveBuildsThePackageAndTheLetterAgain() {
    Rig rig(RequestType::kProblemReport);
    QVERIFY(rig.page.EnterPage());
    QVERIFY(rig.Shown().contains(QStringLiteral("Information From: VENDLINK.QX_")));
    auto* save = rig.Control<QPushButton>("SaveButton");
    auto* print = rig.Control<QPushButton>("PrintButton");
    rig.host.script.Expect("Vendlink file saved!");
    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(rig.host.script.AllAnswered());
    QVERIFY(!save->isEnabled());
    // focusWidget() gives the child that last received setFocus(), so this works although the
    // page's window is never shown. Focus has to go somewhere because the Save button has just
    // been disabled.
    QCOMPARE(rig.page.focusWidget(), print);
    const std::string package = rig.request.package_path;
    // Saving moves package_path from the original VENDLINK.QX_ to a new file in the data
    // directory, named by package_name.
    QCOMPARE(package, rig.request.dirs.data + "/" + rig.request.package_name);
    // The result is a position, so 0 also counts as found. The saved package must contain the
    // request itself, not just the diagnostics.
    QVERIFY(FindSection(package, kRequestFileSection) >= 0);
    QCOMPARE(rig.request.collect.data_type, DataType::kCollect);  // the choice stays
    // The letter now names the package it came from.
    QVERIFY(rig.Shown().contains(QStringLiteral("Information From: %1")
                                     .arg(QString::fromStdString(rig.request.package_name))));
    QCOMPARE(rig.Shown(), AsShown(rig.LetterFile()));

    // Save stays disabled after a success until this command arrives.
    rig.page.Command(PageCommand::kEnableSave, 0);
    QVERIFY(save->isEnabled());
  }

  void sendLaterSavesThePackageAsWaitingInTheOutbox() {
    Rig rig(RequestType::kProblemReport);
    QVERIFY(rig.page.EnterPage());
    auto* later = rig.Control<QPushButton>("SendLaterButton");
    QCOMPARE(later->text(), QStringLiteral("Send &Later"));
    rig.host.script.Expect(std::string(kSendLaterMessage));
    QTest::mouseClick(later, Qt::LeftButton);
    QVERIFY(rig.host.script.AllAnswered());
    QVERIFY2(!later->isEnabled(), "the same request is not put there twice");
    const std::string name = rig.request.package_name;
    // The fifth character of the name carries the sent state.
    QCOMPARE(name[4], '-');  // not sent yet
    QVERIFY(FindSection(rig.request.dirs.data + "/" + name, kRequestFileSection) >= 0);
    // The outbox is read from the directory, so this checks what was really written rather than
    // what the page remembers.
    const std::vector<WaitingRequest> waiting = LoadOutbox(rig.request.dirs.data);
    // A failed QCOMPARE leaves the test, so the size check also guards the indexing below.
    QCOMPARE(waiting.size(), size_t{1});
    QCOMPARE(waiting[0].name, name);
    QCOMPARE(waiting[0].vendor_number, rig.request.req.vendor_code);
    QCOMPARE(waiting[0].request_type, RequestType::kProblemReport);
    QCOMPARE(rig.request.collect.data_type, DataType::kCollect);  // the choice stays
    // The same command that enables Save again also enables Send Later.
    rig.page.Command(PageCommand::kEnableSave, 0);
    QVERIFY(later->isEnabled());
  }

  void aFailedSaveSaysSo() {
    Rig rig(RequestType::kHowTo);
    QVERIFY(rig.page.EnterPage());
    // Only the request file's folder is missing; the data directory is still good, so the failure
    // comes from this write and not from the letter.
    rig.request.request_file = rig.home / "no/such/dir/VENDLINK.REQ";
    rig.host.script.Expect("The request could not be saved.\n\nThe request file " +
                           rig.request.request_file +
                           " could not be written: no such file or directory.\n\nThe folder "
                           "it goes in is gone: it was moved or removed. Make it again, then "
                           "try again." +
                           kNothingLost);
    rig.page.Save();
    QVERIFY(rig.host.script.AllAnswered());
    // Unlike after a successful save, the button stays enabled so that the user can try again.
    QVERIFY(rig.Control<QPushButton>("SaveButton")->isEnabled());
  }

  // Save on a disk that is really full: one message, which says the disk is full and what to do;
  // nothing half-written is left, and Save can be pressed again once there is room.
  void saveOnAFullDiskSaysSoOnceAndCanBeDoneAgain() {
    Rig rig(RequestType::kHowTo);
    const std::string data = rig.home / "full/";
    test::SmallDisk disk(data, 64 * 1024);
    // Where the small disk cannot be mounted, the test is skipped with the reason instead of
    // failing.
    if (!disk.mounted()) QSKIP(disk.why_not().c_str());
    // The order matters: the first letter is written while there is still room, and the disk is
    // filled afterwards, so that only Save meets the full disk.
    rig.request.dirs.data = data;
    QVERIFY(rig.page.EnterPage());
    QVERIFY(disk.Fill());
    rig.host.script.Expect("ERROR: Letter file could not be created!\n\n" + data +
                           "LETTERVW.RP_ could not be written: no space left on device.\n\nThe "
                           "disk is full. Make room on it (delete or move files you no longer "
                           "need), then try again." +
                           kNothingLost);
    rig.page.Save();
    QVERIFY(rig.host.script.AllAnswered());
    // LETTERVW.RP_ was there from the activation and filler is the test's own, so any other name
    // would be a leftover of the failed save.
    QCOMPARE(test::NamesIn(data), (std::vector<std::string>{"LETTERVW.RP_", "filler"}));
    QVERIFY(rig.Control<QPushButton>("SaveButton")->isEnabled());

    // Freeing the space is all that changes. The same page then saves without being entered again.
    QVERIFY(std::filesystem::remove(data + "filler"));
    rig.host.script.Expect("Vendlink file saved!");
    rig.page.Save();
    QVERIFY(rig.host.script.AllAnswered());
    QVERIFY(FileExists(rig.request.package_path));
  }

  void eachMethodIsAWayToSend() {
    Rig rig(RequestType::kHowTo);
    QVERIFY(rig.page.EnterPage());
    auto* method = rig.Control<QComboBox>("SendMethod");
    QCOMPARE(method->count(), 3);
    QCOMPARE(method->currentText(), QStringLiteral("Modem"));
    // Going from 0 to 2 to 1 makes each step a real change of index; setting the current index
    // again would send no change signal.
    method->setCurrentIndex(2);
    QCOMPARE(rig.request.send.send_method, SendMethod::kLan);
    method->setCurrentIndex(1);
    QCOMPARE(method->currentText(), QStringLiteral("Internet"));
    QCOMPARE(rig.request.send.send_method, SendMethod::kInternet);
    QVERIFY(rig.host.script.shown().empty());
  }

  void theWizardShowsTheLetterBeforeSending() {
    // Uses the real wizard and its pages instead of the stub host, so the data directory that Rig
    // would have made is set up here.
    test::WizardRig rig(true, &CreateRequestPage);
    rig.request.dirs.data = rig.home.root().path() + "Data";
    ::mkdir(rig.request.dirs.data.c_str(), 0700);
    rig.request.user.request_type = RequestType::kHowTo;  // as a direct start leaves it
    rig.Start(kStartHowTo);
    QCOMPARE(rig.page(), int(kPageHowTo));
    auto* comment = rig.wizard->PageWithId(kPageHowTo)
                        ->findChild<QPlainTextEdit*>(QStringLiteral("HowToComment"));
    QVERIFY(comment);
    comment->setFocus();
    QTest::keyClicks(comment, QStringLiteral("How do I print on both sides?"));
    // Next has to carry the typed comment into the request before the letter page is activated and
    // builds its text.
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), int(kPageLetterView));
    QCOMPARE(rig.button(WizardButton::kNext)->text(), QStringLiteral("Se&nd"));
    QVERIFY(rig.button(WizardButton::kNext)->isEnabled());
    // The cast checks nothing, so it relies on CreateRequestPage making a LetterViewPage for this
    // id.
    auto* page = static_cast<LetterViewPage*>(rig.wizard->PageWithId(kPageLetterView));
    QVERIFY(page->view()->toPlainText().contains(QStringLiteral("How do I print on both sides?")));
    QVERIFY(
        page->view()->toPlainText().contains(QStringLiteral("Letter Review - \"How To\" Request")));
    // Changed in the request behind the pages' backs, so the text can appear only if the letter is
    // rebuilt while its page stays open.
    rig.request.how_to_comment = "After the options.";
    rig.Click(WizardButton::kOptions);
    QVERIFY(page->view()->toPlainText().contains(QStringLiteral("After the options.")));
  }

  void printGivesTheLetterAsAReport() {
    if (!test::HavePdfToText()) QSKIP("pdftotext (poppler-utils) is not installed");
    Rig rig(RequestType::kProblemReport);
    QVERIFY(rig.page.EnterPage());
    const QString pdf = QString::fromStdString(rig.home / "letter.pdf");
    // Takes the place of the print dialog: it directs the printer to a PDF file, and returning
    // true lets the printing go ahead.
    rig.page.set_printer_chooser([&](QPrinter& printer, QWidget*) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      return true;
    });
    QTest::mouseClick(rig.Control<QPushButton>("PrintButton"), Qt::LeftButton);
    const QString text = test::PdfText(pdf);
    // Labels and values are looked for separately, since extracted PDF text need not keep them
    // side by side. A failure names the missing piece.
    for (const char* line :
         {"Vendlink Support Network", "Vendlink Version 2.11", "Problem Report", "Name:",
          "Grace Hopper", "Type of Support:", "90 Days", "Symptoms/Keywords:", "Paper jams",
          "There are 2 user file(s) attached:", "SYSTEM CONFIGURATION SUMMARY",
          "Windows:", "Windows Version 3.10", "Collection Exclusions:", "Power Management",
          "QXD Version:", "2.05", "Page 1"})
      QVERIFY2(text.contains(QString::fromLatin1(line)), line);
  }
};

}  // namespace vl::gui

// The .moc include below is needed because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_MAIN(vl::gui::LetterViewPageTest)
#include "letter_view_page_test.moc"
