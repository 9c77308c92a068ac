// The shared widgets: the StepPanel's marks, clicks and labels, the logo, and the help window's
// topics.
#include <QSignalSpy>
#include <QTest>

#include "core/platform/prompter.h"
#include "gui/app/splash_window.h"
#include "gui/dialogs/home_dialog.h"
#include "gui/ui/help_window.h"
#include "gui/ui/logo.h"
#include "gui/ui/step_panel.h"
#include "support/temp_home.h"

namespace vl::gui {

// Builds each widget on its own, without a wizard around it, drives it with synthetic mouse clicks
// and reads the result back through accessors and signals. The panel tests set marks first and
// then look at labels, rectangles and emitted clicks. The logo test shows three windows and
// searches their children. The help test points the share directory at a temporary folder, and the
// window it gets is the same object on every request, so its steps build on each other.
class UiTest : public QObject {
  Q_OBJECT

 private slots:
  void stepPanelLabelsAndMarks() {
    StepPanel panel;
    const QStringList labels = {"Personal Information",   "Type of Request", "Request Information",
                                "System Diagnostic File", "Letter Review",   "Send"};
    // Steps count from 1 and the list from 0, hence labels[step - 1]: step 6 is compared with
    // labels[5], "Send".
    for (int step = 1; step <= 6; ++step) {
      QCOMPARE(StepPanel::StepLabel(step), labels[step - 1]);
      QCOMPARE(panel.mark(step), int{StepPanel::kNeverReached});
    }
    QCOMPARE(StepPanel::StepLabel(7), QString());
    panel.set_mark(0, StepPanel::kCurrent);  // outside 1 to 6: ignored
    panel.set_mark(7, StepPanel::kCurrent);
    QCOMPARE(panel.mark(7), int{StepPanel::kNeverReached});
    QVERIFY(panel.StepRect(0).isEmpty());
    // The steps stand one above the other, in order, without overlapping.
    panel.resize(panel.sizeHint());
    // Ends at 5 because each step is compared with the next. QRect::bottom() is the last row
    // inside, so steps that touch pass: rows 0 to 19 have bottom 19, and the next may start at 20.
    for (int step = 1; step < 6; ++step)
      QVERIFY(panel.StepRect(step).bottom() < panel.StepRect(step + 1).top());
  }

  void onlyReachedStepsAreClicked() {
    StepPanel panel;
    panel.resize(panel.sizeHint());
    panel.show();
    panel.set_mark(1, StepPanel::kReached);
    panel.set_mark(2, StepPanel::kCurrent);
    QSignalSpy clicked(&panel, &StepPanel::StepClicked);
    // One step of each mark is pressed: 1 reached, 2 current, 3 never reached. Only step 1 may
    // signal, and the right click after the loop must add nothing.
    for (int step : {1, 2, 3})
      QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.StepRect(step).center());
    QTest::mouseClick(&panel, Qt::RightButton, {}, panel.StepRect(1).center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 1);
    bool allowed = false;
    // The lambda holds `allowed` by reference, so changing the variable later changes the answer
    // without setting the callback again.
    panel.set_can_jump([&] { return allowed; });
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.StepRect(1).center());
    QCOMPARE(clicked.count(), 1);
    allowed = true;
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.StepRect(1).center());
    QCOMPARE(clicked.count(), 2);
  }

  void oneLogoOnTheSplashTheHomeDialogAndTheWizard() {
    class Silent : public Prompter {
     public:
      PromptAnswer Show(const Prompt&) override { return PromptAnswer::kNo; }
    } prompter;
    HomeServices services;
    SupportRequest request;
    SplashWindow splash(QApplication::font());
    HomeDialog home(request, services, prompter);
    StepPanel panel;  // the wizard's
    // The element type is spelled out because three different pointer types give a braced list no
    // common type to deduce.
    for (QWidget* window : std::initializer_list<QWidget*>{&splash, &home, &panel}) {
      window->show();
      const QList<Logo*> logos = window->findChildren<Logo*>();
      QCOMPARE(logos.size(), 1);
      QVERIFY(logos[0]->isVisible());
      QVERIFY(window->rect().contains(logos[0]->geometry()));
      QCOMPARE(logos[0]->accessibleName(), QString("Vendlink"));
    }
  }

  void helpTopics() {
    test::TempDir share;
    test::ScopedEnv env("VENDLINK_SHARE_DIR", share.path());
    share.Write("help/23.html", "<html><body><h2>Send</h2><p>How sending works.</p></body></html>");
    QCOMPARE(HelpWindow::TopicPath(23), QString::fromStdString(share.path() + "help/23.html"));
    HelpWindow* help = HelpWindow::ShowTopic(23);
    QVERIFY(help->isVisible());
    QVERIFY(help->topic_found());
    QVERIFY(help->html().contains("How sending works."));
    QCOMPARE(help->windowTitle(), QString("Vendlink Help"));
    // One window for the run, showing the topic asked for last.
    QCOMPARE(HelpWindow::ShowTopic(31), help);
    // Only topic 23 was written to the share, so 31 takes the path of a topic without a file.
    QCOMPARE(help->context(), 31);
    QVERIFY(!help->topic_found());
    QVERIFY(help->html().contains("There is no help for this topic."));
    QTest::mouseClick(help->findChild<QWidget*>("HelpCloseButton"), Qt::LeftButton);
    QVERIFY(!help->isVisible());
    // Closing hides the window and does not destroy it, so `help` is still valid here.
    QCOMPARE(HelpWindow::ShowTopic(23), help);
    QVERIFY(help->topic_found());
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::UiTest)
#include "ui_test.moc"
