// A whole run of the program for a Problem Report with a new diagnostic collection: the real
// collector of the build (WQXDATA.EXE, linked into Main at start as an installation does) runs
// from the wizard, its file is attached with the system summary, the files the product's vendor
// asks for are found and stored, the letter page shows them, and the saved package carries the
// collection, the request file and the vendor's files.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "core/diagnostics/container.h"
#include "core/platform/paths.h"
#include "core/request/request_package.h"
#include "core/summary/diagnostic_records.h"
#include "gui/app/application.h"
#include "gui/support/gui_home.h"
#include "gui/support/qtest_prompter.h"
#include "gui/support/running_wizard.h"
#include "gui/support/shipped_collector.h"
#include "gui/ui/qt_prompter.h"
#include "gui/wizard/request_wizard.h"

namespace vl::gui {
namespace {

using test::On;
using test::RunningWizard;
using test::Type;

void Next(RequestWizard& wizard) {
  QTest::mouseClick(wizard.button(WizardButton::kNext), Qt::LeftButton);
}

}  // namespace

class CollectionRunTest : public QObject {
  Q_OBJECT

 private slots:
  void aProblemReportCollectsThisMachineAndReachesTheLetter() {
    test::GuiHome home;
    test::ShipTheCollector(home, VENDLINK_BUILD_SHARE);
    home.root().Write("share/vendordb/vendors.txt",
                      "2,\"Northwind Systems\",\"support@northwind.example\",4\n");
    home.root().Write("share/vendordb/products.txt",
                      "10,2,\"NetWidget 2000\",\"netwidget.cfg\",\"hosts\",,,,1,1,1,\"N=\"\n");
    // The vendor's own settings file, where the program keeps its settings (found in stage 1);
    // hosts lies in the system directory.
    home.root().Write("windir/netwidget.cfg", "speed=auto\n");
    const bool etc_hosts = FileExists("/etc/hosts");

    test::QtTestPrompter prompter;
    QtPump pump;
    Application app(prompter, pump);
    bool walked = false;
    SupportRequest seen;
    std::string letter;
    const int code = test::WalkWizard(app, prompter, {"dqr"}, [&](RequestWizard& walked_wizard) {
      RequestWizard* wizard = &walked_wizard;
      QCOMPARE(wizard->ActivePageId(), int(kPagePersonalInfo));
      Type(*wizard, kPagePersonalInfo, "FirstName", QStringLiteral("Ada"));
      Type(*wizard, kPagePersonalInfo, "LastName", QStringLiteral("Lovelace"));
      Type(*wizard, kPagePersonalInfo, "Address_1", QStringLiteral("12 St James's Square"));
      Type(*wizard, kPagePersonalInfo, "City", QStringLiteral("London"));
      Type(*wizard, kPagePersonalInfo, "Country", QStringLiteral("England"));
      Next(*wizard);
      QCOMPARE(wizard->ActivePageId(), int(kPageTypeOfRequest));
      Type(*wizard, kPageTypeOfRequest, "Product", QStringLiteral("net"));
      QTRY_COMPARE(On<QLabel>(*wizard, kPageTypeOfRequest, "Vendor")->text(),
                   QStringLiteral("Northwind Systems"));
      Type(*wizard, kPageTypeOfRequest, "Version", QStringLiteral("2.1"));
      Type(*wizard, kPageTypeOfRequest, "SerialNumber", QStringLiteral("NW-1234"));
      Next(*wizard);
      QCOMPARE(wizard->ActivePageId(), int(kPageProblemReport));
      QCheckBox* symptom = On<QCheckBox>(*wizard, kPageProblemReport, "Symptom0");
      QTest::mouseClick(symptom, Qt::LeftButton, {},
                        QPoint(symptom->height() / 2, symptom->height() / 2));
      Next(*wizard);
      QCOMPARE(wizard->ActivePageId(), int(kPageSystemDiagnostic));
      // Collect New Diagnostic File is the choice; Next runs the collector and the search.
      Next(*wizard);
      QCOMPARE(wizard->ActivePageId(), int(kPageLetterView));
      QVERIFY(wizard->isEnabled());
      seen = wizard->request();
      letter = home.root().Read("home/Data/LETTERVW.RP_");
      prompter.Expect("Vendlink file saved!");
      QTest::mouseClick(On<QPushButton>(*wizard, kPageLetterView, "SaveButton"), Qt::LeftButton);
      seen.package_path = wizard->request().package_path;
      walked = true;
    });
    QCOMPARE(code, 0);
    QVERIFY(walked);
    QVERIFY(prompter.AllAnswered());

    // The collection: its settings, its status and the summary drawn from it.
    QCOMPARE(seen.collect.collect_status, CollectStatus::kFinished);
    QCOMPARE(seen.collect.exclusion, std::string("/E:M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL"));
    QCOMPARE(seen.req.is_collect_attached, int16_t(1));
    QVERIFY(!seen.summary[kSummaryCpu].empty());
    QVERIFY(!seen.summary[kSummaryMemory].empty());
    QCOMPARE(home.root().Read("windir/WQXDATA.INI").find("Success=1") != std::string::npos, true);

    // The vendor's files, by their full paths, in the request and in its letter.
    const std::string cfg = home.windir() + "netwidget.cfg";
    QCOMPARE(seen.req.vendor_files[0], cfg);
    QCOMPARE(seen.req.vendor_files[1],
             etc_hosts ? std::string("/etc/hosts") : std::string("hosts - Not Found."));
    QVERIFY(letter.find("There are 2 vendor file(s) requested:") != std::string::npos);
    // The letter wraps a long path over its lines; it is there whole all the same.
    std::string unwrapped;
    for (char c : letter)
      if (c != '\r' && c != '\n') unwrapped += c;
    QVERIFY2(unwrapped.find(cfg) != std::string::npos, letter.c_str());

    // The saved package: the collection's header and records, the request file, the files.
    const std::string package = seen.package_path;
    QVERIFY(package != home.home() + "Data/VENDLINK.QX_");
    for (int section : {1, 61, records::kProcessor, records::kCollection, records::kBus, 80, 82})
      QVERIFY2(FindSection(package, section) >= 0, qPrintable(QString::number(section)));
    QCOMPARE(FindSection(package, 83) >= 0, etc_hosts);
    const std::string settings = home.settings();
    QVERIFY(settings.find("Exclusion=/E:M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL") !=
            std::string::npos);
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::CollectionRunTest)
#include "collection_run_test.moc"
