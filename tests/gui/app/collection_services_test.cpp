// The collection as the wizard runs it through the program's services: a real collector process
// (a small shell script standing in for WQXDATA.EXE), the wizard disabled while it runs with the
// event loop turning, the success check, the search for the vendor's files with its progress
// dialog, and the files stored in the DiagnosticFile.
#include <sys/stat.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/collection/collector_run.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/pif.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "gui/app/program_services.h"
#include "gui/dialogs/vendor_search_dialog.h"
#include "gui/pages/system_diagnostic_page.h"
#include "gui/ui/text.h"
#include "gui/wizard/wizard_fixture.h"
#include "support/diagnostic_file.h"

namespace vl::gui {
namespace {

// A complete home for one collection run: settings, directories, a scripted collector and the
// wizard over them. Members are destroyed in reverse order, so the wizard goes before the host,
// services, prompter and request it was built with; keep it declared after them.
struct CollectionRig {
  test::TempHome home;
  test::TestHost host;
  ProgramServices services{[] { return static_cast<VendorDatabase*>(nullptr); }};
  test::QtTestPrompter prompter;
  SupportRequest request;
  std::unique_ptr<RequestWizard> wizard;
  test::TempDir places;  // where the vendor's files are looked for

  CollectionRig() {
    home.root().Write("windir/VENDLINK.INI", test::TestPersonSettings());
    ProgramDirectories& d = request.dirs;
    d.main = home.home();
    d.program = home.home();
    d.data = home.home() + "Data/";
    d.pif_files = home.home() + "PIF/";
    (void)MakeDirectories(d.data);
    (void)MakeDirectories(d.pif_files);
    (void)WriteFileAtomically(d.pif_files + "QXDATA.PIF", MakeStandardPif("QXDATA", "QXDATA.EXE"));
    if (!test::MakeDiagnosticFile(home.root() / "collected.QX_"))
      QTest::qFail("no diagnostic file", __FILE__, __LINE__);
    // Waits until the test lets it go, then leaves the collected file and reports `success`.
    Collector("while [ ! -e '" + go() +
              "' ]; do sleep 0.01; done\n"
              "cp '" +
              home.root() / "collected.QX_" + "' '" + d.data +
              "VENDLINK.QX_'\n"
              "echo Success=$COLLECTOR_SUCCESS >> '" +
              home.windir() + "WQXDATA.INI'\n");
    // These two places point into the rig's own temporary directory, and "none/" is not created,
    // so only what a test writes into `places` can be found there. The lambda copies `p`, which is
    // gone when the constructor ends.
    SearchPlaces p;
    p.windows_directory = places.path();
    p.system_directory = places / "none/";
    services.set_search_places([p] { return p; });
    // Built last, because the settings file, the directories and the search places have to be
    // ready before the wizard is set up.
    wizard = std::make_unique<RequestWizard>(host, request, services, prompter);
    wizard->SetUp(&CreateRequestPage);
  }
  // Writes the same script under both collector names and makes it executable, as it is started as
  // a process. The shell expands $COLLECTOR_SUCCESS when it runs, so a test may set the variable
  // after the rig is built, as long as that is before Next.
  void Collector(const std::string& body) const {
    for (const char* name : {"WQXDATA.EXE", "QXDATA.EXE"}) {
      const std::string path = request.dirs.main + name;
      (void)WriteFileAtomically(path, "#!/bin/sh\n" + body);
      ::chmod(path.c_str(), 0700);
    }
  }
  // The script loops until this file exists. A test that calls LetGo before Next gets a collector
  // that does not wait; one that never calls it must not start the collector.
  std::string go() const { return home.root() / "go"; }
  void LetGo() const { home.root().Write("go", ""); }
  // On the System Diagnostic page of a Problem Report, ready to collect.
  void ShowDiagnosticPage() {
    // A Problem Report started this way needs one Next to reach the diagnostic page; the check
    // stops a changed page order from going unnoticed.
    wizard->Start(kStartProblemReport);
    wizard->show();
    wizard->Next();
    if (wizard->ActivePageId() != kPageSystemDiagnostic)
      QTest::qFail("not on the System Diagnostic page", __FILE__, __LINE__);
  }
};

}  // namespace

class CollectionServicesTest : public QObject {
  Q_OBJECT

 private slots:
  void theCollectorRunsWhileTheWindowStaysAliveAndItsFileIsAttached() {
    CollectionRig r;
    test::ScopedEnv success("COLLECTOR_SUCCESS", "1");
    // One of the two files asked for exists and the other does not, so a single run covers both
    // outcomes of the search.
    r.places.Write("hosts.cfg", "127.0.0.1 localhost\n");
    r.request.req.vendor_files = {"hosts.cfg", "nowhere.cfg", "", "", ""};
    r.ShowDiagnosticPage();
    auto* page = static_cast<SystemDiagnosticPage*>(r.wizard->PageWithId(kPageSystemDiagnostic));

    // While the collector runs: the wizard is disabled, its page says what goes on, and timers
    // still fire.
    int ticks = 0;
    bool disabled_while_running = false;
    QString text_while_running;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      // The fifth tick, about 50 ms in, takes the samples and only then releases the script. The
      // collector cannot have ended before that, so what is sampled is the state during the run.
      // Later ticks only count.
      if (++ticks == 5) {
        disabled_while_running = !r.wizard->isEnabled();
        text_while_running = page->explanation()->text();
        r.LetGo();
      }
    });
    tick.start(10);
    // Comes back only after the collector has ended and the files are stored, which is why the
    // results can be checked straight after it.
    r.wizard->Next();
    tick.stop();

    QVERIFY(ticks >= 5);
    QVERIFY(disabled_while_running);
    QCOMPARE(text_while_running, FromBytes(kCollectingText));
    QVERIFY(r.wizard->isEnabled());
    QCOMPARE(r.wizard->ActivePageId(), int(kPageLetterView));
    const std::string file = r.request.dirs.data + "VENDLINK.QX_";
    QCOMPARE(r.request.package_path, file);
    QCOMPARE(r.request.collect.collect_status, CollectStatus::kFinished);
    QCOMPARE(r.request.req.is_collect_attached, int16_t(1));
    // A file that was found has its entry replaced by the full path; one that was not keeps its
    // name with " - Not Found." added. Only the found one is stored, so section 82 is there and 83
    // is not.
    QCOMPARE(r.request.req.vendor_files[0], r.places / "hosts.cfg");
    QCOMPARE(r.request.req.vendor_files[1], std::string("nowhere.cfg - Not Found."));
    QVERIFY(FindSection(file, 82) >= 0);
    QVERIFY(FindSection(file, 83) < 0);
    QVERIFY(r.prompter.AllAnswered());
  }

  void withoutVendorFilesTheSearchIsLeftOut() {
    CollectionRig r;
    test::ScopedEnv success("COLLECTOR_SUCCESS", "1");
    r.host.no_vendor = true;
    // The file is there to be found, so an entry that still reads plain "hosts.cfg" and a package
    // without section 82 show that no search was made.
    r.places.Write("hosts.cfg", "x");
    r.request.req.vendor_files = {"hosts.cfg", "", "", "", ""};
    r.LetGo();
    r.ShowDiagnosticPage();
    r.wizard->Next();
    QCOMPARE(r.wizard->ActivePageId(), int(kPageLetterView));
    QCOMPARE(r.request.req.vendor_files[0], std::string("hosts.cfg"));
    QVERIFY(FindSection(r.request.package_path, 82) < 0);
  }

  // The script copies its file into Data even when it reports Success=0, so the file's absence at
  // the end means that the failed run's result was removed, not that it was never written.
  void aCollectionThatFailsGoesOnWithoutDiagnostics() {
    CollectionRig r;
    test::ScopedEnv success("COLLECTOR_SUCCESS", "0");
    r.LetGo();
    r.ShowDiagnosticPage();
    // The message comes up inside Next, so the answer has to be scripted before the call.
    r.prompter.Expect(
        "Unable to finish collection process.\nNot attaching system diagnostic file.");
    r.wizard->Next();
    QCOMPARE(r.wizard->ActivePageId(), int(kPageLetterView));
    QCOMPARE(r.request.collect.data_type, DataType::kNone);
    QVERIFY(!FileExists(r.request.dirs.data + "VENDLINK.QX_"));
    QVERIFY(r.prompter.AllAnswered());
  }

  void aMissingCollectorKeepsTheWizardOnThePage() {
    CollectionRig r;
    ::unlink((r.request.dirs.main + "WQXDATA.EXE").c_str());
    r.ShowDiagnosticPage();
    r.prompter.Expect(
        "WQXDATA.EXE does not exist in the vendlink directory.  Please place a copy of it in the "
        "vendlink directory.");
    r.wizard->Next();
    QCOMPARE(r.wizard->ActivePageId(), int(kPageSystemDiagnostic));
    QVERIFY(r.wizard->button(WizardButton::kNext)->isEnabled());
    QVERIFY(r.prompter.AllAnswered());
  }

  // The choice is put straight into the request, not made through the page's controls. The script
  // is never released here, so a collector started by mistake would keep waiting instead of
  // letting the prior file through.
  void aPriorFileBecomesTheRequestsDiagnosticFile() {
    CollectionRig r;
    const std::string prior = r.request.dirs.data + "Q12P0001.QX_";
    QVERIFY(test::MakePriorFile(prior));
    r.ShowDiagnosticPage();
    r.request.collect.data_type = DataType::kPrevious;
    r.request.collect.prev_collect_filename = prior;
    r.wizard->Next();
    QCOMPARE(r.wizard->ActivePageId(), int(kPageLetterView));
    QCOMPARE(r.request.package_path, prior);
  }

  void theProgressDialogRepaintsSparingly() {
    QWidget main;
    main.show();
    // The dialog reads this variable as its clock, so the test decides how much time passes
    // between two calls.
    int64_t now = 1000;
    VendorSearchDialog dialog(&main, [&now] { return now; });
    dialog.Begin(3);
    QVERIFY(dialog.isVisible());
    QCOMPARE(QApplication::activeModalWidget(), &dialog);
    QCOMPARE(dialog.count_label()->text(), QStringLiteral("3"));
    // The clock stands still at 1000 for all thousand calls, so they share one repaint.
    for (int i = 0; i < 1000; ++i)
      dialog.Searching("/usr/share/doc/");
    QCOMPARE(dialog.repaints(), 1);
    // One millisecond short of the interval still holds the repaint back; the next millisecond
    // reaches exactly kRepaintMs and lets it through, so the limit itself counts as elapsed.
    now += VendorSearchDialog::kRepaintMs - 1;
    dialog.Searching("/usr/share/man/");
    QCOMPARE(dialog.repaints(), 1);
    now += 1;
    dialog.Searching("/home/");
    QCOMPARE(dialog.repaints(), 2);
    QCOMPARE(dialog.directory_label()->text(), QStringLiteral("/home/"));
    dialog.End();
    QVERIFY(!dialog.isVisible());
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::CollectionServicesTest)
#include "collection_services_test.moc"
