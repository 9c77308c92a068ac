// The international call advisory and the timed update question.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/sending/timed_question.h"
#include "gui/dialogs/advisory_dialog.h"
#include "gui/dialogs/timed_question_dialog.h"
#include "gui/support/modal.h"
#include "gui/support/qtest_prompter.h"
#include "support/scripted_prompter.h"

namespace vl::gui {

// Checks two dialogs that can come up around sending: an advisory that is accepted or cancelled,
// and a question that answers itself when its time runs out. The advisory is worked from a
// callback queued before exec(), which blocks. The timed question is worked from the pump's
// on_wait hook, which runs while AskTimedQuestion waits, so a test can act at a chosen moment on
// the pump's clock.
class SendDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void theAdvisoryKeepsItsTickBoxAndHelpHasNoTopic() {
    test::QtTestPrompter prompter;
    AdvisoryDialog dialog(prompter);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Advisory!"));
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("AdvisoryText"))
                ->text()
                .startsWith(QStringLiteral("Be advised, you are about to make an international "
                                           "call to the United States of America.  To save")));
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("AdvisoryText"))
                ->text()
                .endsWith(QStringLiteral("non-peak hours.  In the near future, Vendlink will "
                                         "allow you to transmit over the Internet, eliminating "
                                         "this cost.")));
    test::WhenModal<AdvisoryDialog>([&](AdvisoryDialog* shown) {
      // Queued before the click, because the message is asked for while the click is being
      // handled. Help only shows this warning and leaves the advisory open.
      prompter.Expect("Feature not implemented.");
      QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("HelpButton")),
                        Qt::LeftButton);
      QCOMPARE(prompter.shown().back().icon, PromptIcon::kWarning);
      QVERIFY(shown->isVisible());
      // Space toggles the focused tick box. Its state is read through hide_from_now_on() after the
      // dialog has closed.
      QTest::keyClick(shown->findChild<QCheckBox*>(QStringLiteral("HideIntlWarn")), Qt::Key_Space);
      QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(dialog.hide_from_now_on());

    AdvisoryDialog again(prompter);
    test::ClickInModal<AdvisoryDialog>("CancelButton");
    QCOMPARE(again.exec(), int(QDialog::Rejected));
  }

  void theTimedQuestionCountsDownAndNoEndsItAtOnce() {
    TimedQuestionDialog dialog;
    test::ClockPump pump;
    pump.on_wait = [&] {
      // At 5100 ms of 30 seconds, 24.9 seconds remain and the text says 25. The equality needs the
      // pump's clock to stop exactly on this value.
      if (pump.NowMs() == 5100) {
        QCOMPARE(dialog.countdown()->text(),
                 QStringLiteral("Vendlink will automatically start\ndownloading in 25 seconds."));
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("NoButton")),
                          Qt::LeftButton);
      }
    };
    QVERIFY(!AskTimedQuestion(dialog, pump, "There are 40k in updates", 30));
    // The wait ends within 100 ms of the click at 5100 instead of running on to 30000.
    QVERIFY(pump.NowMs() < 5200);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Receive Updates"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Question"))->text(),
             QStringLiteral("There are 40k in updates"));
  }

  void theTimedQuestionAnswersYesWhenTheTimeRunsOutAndEscapeIsNo() {
    TimedQuestionDialog dialog;
    test::ClockPump pump;
    // No on_wait is set, so nobody answers and the full 30 seconds pass, which counts as yes.
    QVERIFY(AskTimedQuestion(dialog, pump, "q", 30));
    QVERIFY(pump.NowMs() >= 30000);
    // The clock runs on from the first question, so the times of the second are measured from
    // here. The same dialog is used again, which shows that its earlier answer does not carry
    // over.
    const int64_t start = pump.NowMs();
    pump.on_wait = [&] {
      if (pump.NowMs() == start + 1000) QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    QVERIFY(!AskTimedQuestion(dialog, pump, "q", 30));
    QVERIFY(pump.NowMs() < start + 1100);
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::SendDialogsTest)
#include "send_dialogs_test.moc"
