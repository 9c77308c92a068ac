// "&What Is Sent..." on the Letter View page: the review of the request's package, worked by
// keyboard alone, and what its choices do to the letter and the package.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include "core/diagnostics/container.h"
#include "core/platform/atomic_file.h"
#include "gui/dialogs/what_is_sent_dialog.h"
#include "gui/pages/letter_view_page.h"
#include "gui/support/modal.h"
#include "gui/support/page_host.h"
#include "support/planted_identifiers.h"
#include "support/temp_home.h"

namespace vl::gui {
namespace {

using namespace test::planted;

QTreeWidgetItem* RowTitled(QTreeWidget* tree, const QString& title) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0) == title) return *it;
  return nullptr;
}

// Every present section of `package`, decoded, one after the other, and the bytes behind them.
std::string SentBytes(const std::string& package, const test::TempDir& dir) {
  const Result<ContainerHead> head = ReadHead(package);
  if (!head) return {};
  std::string all;
  for (const SectionEntry& e : head->entries) {
    if (e.type == 0 || e.length <= 0) continue;
    if (ExtractSection(package, e.type, dir / "section") != ExtractResult::kExtracted) return {};
    const Result<std::string> bytes = ReadWholeFile(dir / "section");
    if (!bytes) return {};
    all += *bytes;
  }
  const Result<PartTrailer> trailer = ReadPartTrailer(package);
  const Result<std::string> raw = ReadWholeFile(package);
  if (trailer && raw) all += raw->substr(trailer->start);
  return all;
}

}  // namespace

class WhatIsSentTest : public QObject {
  Q_OBJECT

 private slots:
  void everyControlIsReachedAndWorkedByKeyboard() {
    test::TempDir dir;
    WhatIsSentDialog dialog(test::PlantedReview(dir.path()));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    QTRY_VERIFY(dialog.items()->hasFocus());
    QCOMPARE(dialog.items()->currentItem()->text(0), QStringLiteral("Contact record"));

    // Tab goes through the list of items, the text shown, the identifiers and the buttons.
    QStringList order;
    for (int i = 0; i < 6; ++i) {
      order << QApplication::focusWidget()->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order.mid(0, 4),
             (QStringList{"ItemList", "ItemContent", "IdentifierList", "RedactAllButton"}));
    // "Keep All" is off while nothing is to be replaced; OK and Cancel in the desktop's order.
    QVERIFY(order.contains(QStringLiteral("OkButton")) &&
            order.contains(QStringLiteral("CancelButton")));

    // Down to the attached file, and Space leaves it out.
    dialog.items()->setFocus();
    QTreeWidgetItem* attachment = RowTitled(dialog.items(), QStringLiteral("printer.log"));
    QVERIFY(attachment);
    while (dialog.items()->currentItem() != attachment)
      QTest::keyClick(dialog.items(), Qt::Key_Down);
    QVERIFY(dialog.content()->toPlainText().contains(QStringLiteral("BOX-PLANT-2468")));
    QTest::keyClick(dialog.items(), Qt::Key_Space);
    QCOMPARE(attachment->checkState(0), Qt::Unchecked);
    const auto& items = dialog.review().items;
    QVERIFY(std::any_of(items.begin(), items.end(), [](const ReviewItem& i) {
      return i.title == "printer.log" && i.withheld;
    }));
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("ItemHeading"))
                ->text()
                .contains(QStringLiteral("left out")));

    // The first identifier (the e-mail address, met first) ticked with Space: the text shows it
    // as its mark.
    QTest::keyClick(&dialog, Qt::Key_D, Qt::AltModifier);
    QVERIFY(dialog.identifiers()->hasFocus());
    dialog.identifiers()->setCurrentItem(dialog.identifiers()->topLevelItem(0));
    QCOMPARE(dialog.identifiers()->currentItem()->text(1), QString::fromLatin1(kEmail));
    QTest::keyClick(dialog.identifiers(), Qt::Key_Space);
    QVERIFY(dialog.review().identifiers[0].redacted);
    QVERIFY(dialog.content()->toPlainText().contains(QStringLiteral("[email-1]")));
    QVERIFY(!dialog.content()->toPlainText().contains(QString::fromLatin1(kEmail)));
    // Enter ticks it off again.
    QTest::keyClick(dialog.identifiers(), Qt::Key_Return);
    QVERIFY(!dialog.review().identifiers[0].redacted);
    QVERIFY(dialog.isVisible());

    // "Redact All Marked" by its mnemonic, in one step.
    // A button's mnemonic clicks it as a click is shown: a moment later.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(dialog.review().RedactedCount(), dialog.review().identifiers.size());
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("Summary"))
                ->text()
                .contains(QStringLiteral("all to be replaced")));

    // Escape closes it, as Cancel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }

  void theMarkedWordsShowTheirKind() {
    test::TempDir dir;
    WhatIsSentDialog dialog(test::PlantedReview(dir.path()));
    for (size_t i = 0; i < dialog.review().items.size(); ++i) {
      if (dialog.review().items[i].title != "Drives") continue;
      dialog.ShowItem(i);
    }
    const QString html = dialog.content()->toHtml();
    const QString shown = dialog.content()->toPlainText();
    QVERIFY(shown.contains(QStringLiteral("WD-PLANT-7731serial number")));
    QVERIFY(shown.contains(QStringLiteral("VLPLANTLABELvolume label")));
    QVERIFY(html.contains(QStringLiteral("#ffe27a")));
  }

  // OK keeps the choices: the letter shows the marks and what was withheld, and the package
  // saved holds none of the values.
  void theChoicesGoIntoTheLetterAndThePackage() {
    test::TempDir dir;
    SupportRequest request = test::PlantedRequestIn(dir.path());
    test::PageHostStub host;
    LetterViewPage page(*FindPageInfo(kPageLetterView), request, host);
    page.set_known_identifiers({{IdentifierKind::kHostName, kHost}});
    QVERIFY(page.EnterPage());
    QVERIFY(page.view()->toPlainText().contains(QString::fromLatin1(kEmail)));

    auto* button = page.findChild<QPushButton*>(QStringLiteral("WhatIsSentButton"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("&What Is Sent..."));
    test::WhenModal<WhatIsSentDialog>([](WhatIsSentDialog* dialog) {
      QTreeWidgetItem* network = RowTitled(dialog->items(), QStringLiteral("Network"));
      QVERIFY(network);
      network->setCheckState(0, Qt::Unchecked);
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("RedactAllButton")),
                        Qt::LeftButton);
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OkButton")),
                        Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(request.privacy.withheld_areas, std::vector<DiagnosticArea>{DiagnosticArea::kNetwork});
    QVERIFY(!request.privacy.redactions.empty());
    const QString letter = page.view()->toPlainText();
    QVERIFY(letter.contains(QStringLiteral("[email-1]")));
    QVERIFY(!letter.contains(QString::fromLatin1(kEmail)));
    QVERIFY(letter.contains(QStringLiteral("Withheld by the sender:")));

    host.script.Expect("Vendlink file saved!");
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("SaveButton")), Qt::LeftButton);
    const std::string sent = SentBytes(request.package_path, dir);
    QVERIFY(!sent.empty());
    for (const std::string& value : test::PlantedValues())
      QVERIFY2(sent.find(value) == std::string::npos, value.c_str());

    // Cancel changes nothing.
    const PrivacyChoices before = request.privacy;
    test::WhenModal<WhatIsSentDialog>([](WhatIsSentDialog* dialog) {
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("KeepAllButton")),
                        Qt::LeftButton);
      dialog->reject();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(request.privacy, before);
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::WhatIsSentTest)
#include "what_is_sent_test.moc"
