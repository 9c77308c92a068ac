// vlpkg print-letter: a saved package's letter printed to a PDF without a dialog.
#include <sys/stat.h>

#include <QTest>

#include "core/letters/request_letter.h"
#include "core/request/request_package.h"
#include "gui/support/pdf_text.h"
#include "support/diagnostic_file.h"
#include "support/letter_fixture.h"
#include "support/temp_home.h"
#include "support/tool_run.h"

namespace vl::gui {

// The checks go through the built tool as a separate process, so they see what a user sees: the
// exit status, the file left on disk and the text read back from it.
class PrintLetterTest : public QObject {
  Q_OBJECT

 private slots:
  void aPackagePrintsToPdf() {
    if (!test::HavePdfToText()) QSKIP("pdftotext (poppler-utils) is not installed");
    test::TempDir home;
    SupportRequest r = test::LetterRequest(RequestType::kRegistration);
    r.collect.data_type = DataType::kCollect;  // with diagnostics
    r.dirs.data = home.path() + "Data";
    ::mkdir(r.dirs.data.c_str(), 0700);
    r.request_file = home / "VENDLINK.REQ";
    // The data directory is set without a trailing slash, so the separator is added here.
    r.package_path = r.dirs.data + "/VENDLINK.QX_";
    // The diagnostic file has to exist before the package is built. The same path is then handed
    // to print-letter as the saved package.
    QVERIFY(test::MakeDiagnosticFile(r.package_path));
    PackageHooks hooks;
    QVERIFY(BuildRequestPackage(r, r.dirs.data, "", hooks));

    const std::string pdf = home / "letter.pdf";
    test::ToolRun run =
        test::RunTool(VLPKG_PATH, {"print-letter", r.package_path, "--pdf", pdf}, home / "out");
    QCOMPARE(run.status, 0);
    struct stat st {};
    QCOMPARE(::stat(pdf.c_str(), &st), 0);
    // The mask drops the file type bits. What remains must give the owner read and write access
    // and everybody else nothing, since the letter holds the user's details.
    QCOMPARE(st.st_mode & 0777, 0600u);
    const QString text = test::PdfText(QString::fromStdString(pdf));
    for (const char* line :
         {"Product Registration", "Type of Business?:", "Small Business (100 or less employees)",
          "this location?:", "6-25", "Additional Information:", "multiple user licensing",
          "investor info", "Comments:", "Bought with the office move.",
          "User has attached a System Diagnostic", "SYSTEM CONFIGURATION SUMMARY",
          "QXD Version:", "Page 1"})
      QVERIFY2(text.contains(QString::fromLatin1(line)), line);

    // Without --pdf, or for a file that is no package, nothing is printed.
    QCOMPARE(test::RunTool(VLPKG_PATH, {"print-letter", r.package_path}, home / "out").status, 2);
    // A missing option gives status 2, a file that cannot be printed gives 1. The failed run must
    // not leave an empty PDF behind either.
    QCOMPARE(test::RunTool(VLPKG_PATH, {"print-letter", r.request_file, "--pdf", home / "x.pdf"},
                           home / "out")
                 .status,
             1);
    QVERIFY(!QFile::exists(QString::fromStdString(home / "x.pdf")));
  }
};

}  // namespace vl::gui

// The moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(vl::gui::PrintLetterTest)
#include "print_letter_test.moc"
