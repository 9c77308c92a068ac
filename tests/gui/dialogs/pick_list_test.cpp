// "Select Product" and "Select Vendor" over a small database: where they open, type-ahead, what
// a selection puts into the search box, the OK checks with their messages, and the drawing of an
// entry's status.
#include "core/vendordb/pick_list.h"

#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/vendordb/queries.h"
#include "gui/dialogs/select_product_dialog.h"
#include "gui/dialogs/select_vendor_dialog.h"
#include "gui/support/fixture_database.h"
#include "gui/ui/help_window.h"
#include "gui/ui/qt_prompter.h"

namespace vl::gui {
namespace {

// Vendor statuses: Acme 3, Beta 4, Gone 0, Lost 1. Two products share the name Gamma.
test::FixtureDatabase::Files Fixture() {
  // Products list in the order 10, 11, 12, 13, so the tests count on rows 0 to 3 being Alpha,
  // Beta, Gamma, Gamma. The second field of a product is its vendor: 12 belongs to Gone Inc with
  // status 0 and 13 to Acme Corp with status 3, which lets the drawing test tell the two Gammas
  // apart. Renumbering or renaming an entry shifts the rows and numbers expected below.
  return {{"vendors",
           "1,\"Acme Corp\",\"help@acme.example\",3\n"
           "2,\"Beta Systems\",\"b@beta.example\",4\n"
           "3,\"Gone Inc\",\"\",0\n"
           "4,\"Lost Ltd\",\"l@lost.example\",1\n"},
          {"products",
           "10,1,\"Alpha\",,,,,,1,1,1,\n"
           "11,2,\"Beta\",,,,,,1,1,1,\n"
           "12,3,\"Gamma\",,,,,,1,1,1,\n"
           "13,1,\"Gamma\",,,,,,1,1,1,\n"}};
}

// Key clicks and focus checks need an active window, so the wait comes before any input. QVERIFY
// returns from this helper alone: on a timeout the failure is recorded, but the calling test runs
// on.
void Show(QDialog& dialog) {
  dialog.show();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

// Reads the selection rather than the current index, as the two can differ in a Qt view; -1 stands
// for no selection.
int SelectedRow(const PickListDialog& dialog) {
  const QModelIndexList selected = dialog.list()->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

// visualRect() answers in viewport coordinates, which is why the clicks go to the viewport and not
// to the list itself.
void ClickRow(PickListDialog& dialog, int row, bool twice = false) {
  QListView* list = dialog.list();
  const QPoint at = list->visualRect(dialog.model()->index(row)).center();
  // A double click as the desktop delivers it: a click, then the second press as a double click.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// On its round mark: the button spans the dialog, and only the mark and its text take a click.
void ClickRadio(QRadioButton* button) {
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->height() / 2, button->height() / 2));
}

// The button is found by its object name, so the tests depend on that name and not on its caption
// or place.
void ClickOk(QDialog& dialog) {
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
}

// Selecting everything first makes the first key replace the old text. An empty text sends no keys
// and so leaves the old contents in place.
void Type(QLineEdit* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, text);
}

// A missing child fails the test under its object name, which the plain null from findChild would
// not tell.
template <class T>
T* Child(QWidget& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  if (!child) QTest::qFail(name, __FILE__, __LINE__);
  return child;
}

}  // namespace

// Qt Test runs the private slots one after the other. A slot ending in _data fills a table, and
// its namesake then runs once for each row, fetching the values by column name. A test that needs
// a database builds its own fixture before its dialogs; locals are destroyed in reverse order, so
// the database outlives the dialogs that refer to it, and what one test adds or closes does not
// reach the next.
class PickListTest : public QObject {
  Q_OBJECT

 private slots:
  void productListOpensOnTheStartingProduct_data() {
    // The column names and types must match the QFETCH lines of the test, which looks the values
    // up by name when it runs.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("in the list") << 11 << 1 << "Beta";
    // An unknown number and 0 both fall back to the first entry, so the dialog opens with a
    // selection whenever the list has entries.
    QTest::newRow("not in the list") << 99 << 0 << "Alpha";
    QTest::newRow("none") << 0 << 0 << "Alpha";
  }
  void productListOpensOnTheStartingProduct() {
    QFETCH(int, start);
    QFETCH(int, row);
    QFETCH(QString, text);
    test::FixtureDatabase fixture(Fixture());
    // The dialog is never shown here: the starting selection and its name in the search box must
    // be in place once the constructor returns.
    SelectProductDialog dialog(fixture.db(), start);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Product"));
    // Products that share a name stay separate entries, and the product of the vendor with status
    // 0 is listed too.
    QCOMPARE(dialog.model()->rowCount(), 4);
    QCOMPARE(SelectedRow(dialog), row);
    QCOMPARE(dialog.search_box()->text(), text);
    QCOMPARE(dialog.search_box()->maxLength(), 100);
  }

  void typeAheadSelectsTheFirstNameNotLessThanTheText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("row");
    // Alpha sorts before "b" and Beta does not, so row 1 is the answer. For "c" both are less, and
    // the first Gamma, row 2, follows.
    QTest::newRow("b") << "b" << 1;
    QTest::newRow("c") << "c" << 2;
    // No name reaches "z", so the search ends on the last entry instead of clearing the selection.
    QTest::newRow("z is the last") << "z" << 3;
    // Case is ignored: "gamma" is not less than "gam", while Alpha and Beta are, which gives row
    // 2.
    QTest::newRow("capitals") << "GAM" << 2;
    QTest::newRow("whole name") << "alpha" << 0;
  }
  void typeAheadSelectsTheFirstNameNotLessThanTheText() {
    QFETCH(QString, typed);
    QFETCH(int, row);
    test::FixtureDatabase fixture(Fixture());
    // Opening on row 1 means that the expected rows 0, 2 and 3 can be reached only if typing moves
    // the selection.
    SelectProductDialog dialog(fixture.db(), 11);
    Show(dialog);
    Type(dialog.search_box(), typed);
    QCOMPARE(SelectedRow(dialog), row);
    QCOMPARE(dialog.search_box()->text(), typed);  // typing is never overwritten
    QVERIFY(dialog.list()->visualRect(dialog.model()->index(row)).isValid());
  }

  void selectingAnEntryPutsItsNameIntoTheSearchBox() {
    test::FixtureDatabase fixture(Fixture());
    SelectProductDialog dialog(fixture.db(), 10);
    Show(dialog);
    ClickRow(dialog, 3);  // the second Gamma: the selection stays on it
    // If the name put into the box were searched like typed text, the selection would jump to the
    // first Gamma, row 2 with product 12.
    QCOMPARE(SelectedRow(dialog), 3);
    QCOMPARE(dialog.search_box()->text(), QStringLiteral("Gamma"));
    QCOMPARE(dialog.selected_number(), 13);
    QTest::keyClick(dialog.list(), Qt::Key_Up);
    // Both rows read Gamma, so the search box could not show that the key moved the selection; the
    // row number does.
    QCOMPARE(SelectedRow(dialog), 2);
    QTest::keyClick(dialog.list(), Qt::Key_Home);
    QCOMPARE(dialog.search_box()->text(), QStringLiteral("Alpha"));

    // Beta sorts before "bx" because e comes before x, so the first name not less than the text is
    // Gamma in row 2.
    Type(dialog.search_box(), QStringLiteral("Bx"));  // selects Gamma, text stays
    QCOMPARE(dialog.search_box()->text(), QStringLiteral("Bx"));
    // Moving the focus to the list is enough to replace the typed text with the selected name; the
    // selection itself need not change.
    dialog.list()->setFocus();
    QCOMPARE(dialog.search_box()->text(), QStringLiteral("Gamma"));
  }

  void productOkReturnsSelectionAndTextWithoutACheck() {
    test::FixtureDatabase fixture(Fixture());
    SelectProductDialog dialog(fixture.db(), 10);
    Show(dialog);
    Type(dialog.search_box(), QStringLiteral("bet"));
    ClickOk(dialog);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The number comes from the selected entry and the text from the box, and the two may differ:
    // "bet" selects Beta, number 11, and is handed back as typed. The vendor dialog refuses such a
    // mismatch.
    QCOMPARE(dialog.selected_number(), 11);
    QCOMPARE(dialog.search_text(), std::string("bet"));

    SelectProductDialog keys(fixture.db(), 10);  // Enter is OK, Esc is Cancel
    Show(keys);
    Type(keys.search_box(), QStringLiteral("g"));
    QTest::keyClick(keys.search_box(), Qt::Key_Return);
    QCOMPARE(keys.result(), int(QDialog::Accepted));
    // "g" selects the first of the two Gammas, so the number is 12 and not 13.
    QCOMPARE(keys.selected_number(), 12);
    // Enter has closed the dialog, so it is shown again for Escape to reach it; the second result
    // replaces Accepted.
    Show(keys);
    QTest::keyClick(keys.search_box(), Qt::Key_Escape);
    QCOMPARE(keys.result(), int(QDialog::Rejected));

    SelectProductDialog twice(fixture.db(), 11);
    Show(twice);
    // The dialog opens on Beta, so getting 10 and "Alpha" back shows that the double click first
    // selects the row under it and then accepts that one.
    ClickRow(twice, 0, true);
    QCOMPARE(twice.result(), int(QDialog::Accepted));
    QCOMPARE(twice.selected_number(), 10);
    QCOMPARE(twice.search_text(), std::string("Alpha"));
  }

  // Lost Ltd is the last vendor, so type-ahead keeps it selected whatever follows its name.
  void vendorListAcceptsOnlyTheSelectedNameAsItStands_data() {
    QTest::addColumn<QString>("typed");  // appended to the name the dialog opened with
    QTest::addColumn<bool>("replace");   // typed over it instead
    QTest::addColumn<bool>("accepted");
    // The four rows leave the box with "Lost Ltd", "Lost Ltdx", "lost ltd" and "Lost Ltd".
    // Type-ahead ignores capitals, but the check on OK does not, so the third is refused although
    // it finds the right vendor.
    QTest::newRow("as opened") << "" << false << true;
    QTest::newRow("one letter more") << "x" << false << false;
    QTest::newRow("other capitals") << "lost ltd" << true << false;
    QTest::newRow("exact name typed") << "Lost Ltd" << true << true;
  }
  void vendorListAcceptsOnlyTheSelectedNameAsItStands() {
    QFETCH(QString, typed);
    QFETCH(bool, replace);
    QFETCH(bool, accepted);
    test::FixtureDatabase fixture(Fixture());
    SelectVendorDialog dialog(fixture.db(), fixture.prompter(), 4);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Vendor"));
    Show(dialog);
    QVERIFY(dialog.list_mode());
    QCOMPARE(dialog.search_box()->text(), QStringLiteral("Lost Ltd"));
    dialog.search_box()->setFocus();
    // end(false) moves the cursor behind the last letter and drops any selection, so the keys
    // append to the name instead of replacing it.
    if (replace)
      dialog.search_box()->selectAll();
    else
      dialog.search_box()->end(false);
    QTest::keyClicks(dialog.search_box(), typed);
    // The selection is vendor 4 in all the cases, so whether OK accepts depends on the text alone.
    QCOMPARE(dialog.selected_number(), 4);
    // The expected message has to be scripted before the click, because the prompter is asked
    // while OK is being handled.
    if (!accepted)
      fixture.prompter().Expect(NotAValidVendorMessage(ToBytes(dialog.search_box()->text())));
    ClickOk(dialog);
    QVERIFY(fixture.prompter().AllAnswered());
    QCOMPARE(dialog.isVisible(), !accepted);
    // A refusal leaves the dialog open with vendor number 0 and puts the focus back into the
    // search box, ready for a correction.
    QCOMPARE(dialog.vendor_number(), accepted ? 4 : 0);
    if (!accepted) QCOMPARE(dialog.focusWidget(), dialog.search_box());
  }

  void modeButtonsSwitchBetweenTheListAndTheUnlistedBoxes() {
    test::FixtureDatabase fixture(Fixture());
    SelectVendorDialog dialog(fixture.db(), fixture.prompter(), 1);
    Show(dialog);
    auto* name = Child<QLineEdit>(dialog, "UnlistedName");
    auto* email = Child<QLineEdit>(dialog, "UnlistedEmail");
    QCOMPARE(name->maxLength(), 30);
    QCOMPARE(email->maxLength(), 75);
    // Both lambdas read the widgets anew at each call, so the same pair serves before and after a
    // switch. Comparing whole lists catches a single widget left in the wrong state.
    const auto list_part = [&] {
      return QList<bool>{dialog.search_box()->isEnabled(), dialog.search_label()->isEnabled(),
                         dialog.list()->isEnabled()};
    };
    const auto unlisted_part = [&] { return QList<bool>{name->isEnabled(), email->isEnabled()}; };
    QCOMPARE(list_part(), (QList<bool>{true, true, true}));
    QCOMPARE(unlisted_part(), (QList<bool>{false, false}));
    ClickRadio(Child<QRadioButton>(dialog, "UnlistedButton"));
    QCOMPARE(list_part(), (QList<bool>{false, false, false}));
    QCOMPARE(unlisted_part(), (QList<bool>{true, true}));
    ClickRadio(Child<QRadioButton>(dialog, "FromListButton"));
    QCOMPARE(list_part(), (QList<bool>{true, true, true}));
    QCOMPARE(unlisted_part(), (QList<bool>{false, false}));
  }

  // The refusals run in the order of the checks, and each step mends what the one before was
  // refused for: no name, no address, an address without "@", then a name already taken. After
  // them come a vendor that is accepted and the same vendor entered once more.
  void unlistedVendorIsCheckedThenAdded() {
    test::FixtureDatabase fixture(Fixture());
    test::QtTestPrompter& prompter = fixture.prompter();
    SelectVendorDialog dialog(fixture.db(), prompter, 1);
    Show(dialog);
    auto* name = Child<QLineEdit>(dialog, "UnlistedName");
    auto* email = Child<QLineEdit>(dialog, "UnlistedEmail");
    ClickRadio(Child<QRadioButton>(dialog, "UnlistedButton"));
    struct Step {
      const char* name;
      const char* email;
      std::string_view message;
      // The box that must hold the focus after the refusal, which is the one the message is about.
      QLineEdit* focus;
    };
    const Step refusals[] = {
        {"", "", "You need to specify a name for the vendor.", name},
        {"New Co", "", "You need to specify an E-mail address for the vendor.", email},
        {"New Co", "newco.example",
         "The E-mail address should be in this format: jsmith@vendor.com", email},
        {"BETA SYSTEMS", "s@beta.example", "A pre-entered vendor already exists with that name.",
         name},
    };
    // One dialog goes through all the steps, which works because a refusal leaves it open in the
    // unlisted mode.
    for (const Step& step : refusals) {
      name->setText(QString::fromLatin1(step.name));
      email->setText(QString::fromLatin1(step.email));
      prompter.Expect(std::string(step.message));
      ClickOk(dialog);
      QVERIFY2(prompter.AllAnswered(), step.name);
      QVERIFY2(dialog.isVisible(), step.name);
      QCOMPARE(dialog.focusWidget(), step.focus);
    }
    QCOMPARE(GetRecordText(fixture.db(), kVendors, 2, field::kVendorEmail), "b@beta.example");

    name->setText(QStringLiteral("New Co"));
    email->setText(QStringLiteral("sales@newco.example"));
    ClickOk(dialog);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The fixture holds no vendor added by the user, so the first one gets the first number of
    // that range.
    QCOMPARE(dialog.vendor_number(), kFirstUserVendor);

    // The user's own vendor again: the earlier number, with the new address.
    SelectVendorDialog again(fixture.db(), prompter, kFirstUserVendor);
    Show(again);
    QCOMPARE(again.search_box()->text(), QStringLiteral("New Co"));
    again.SetListMode(false);
    Child<QLineEdit>(again, "UnlistedName")->setText(QStringLiteral("new co"));
    Child<QLineEdit>(again, "UnlistedEmail")->setText(QStringLiteral("help@newco.example"));
    ClickOk(again);
    // "new co" finds "New Co" regardless of capitals, as with the pre-entered name above, but an
    // entry of the user's own is updated under its number instead of being refused.
    QCOMPARE(again.vendor_number(), kFirstUserVendor);
    QCOMPARE(GetRecordText(fixture.db(), kVendors, kFirstUserVendor, field::kVendorEmail),
             "help@newco.example");
  }

  void closedDatabaseGivesEmptyListsAndNoVendor() {
    test::FixtureDatabase fixture(Fixture());
    // Closing comes before the dialogs are built, so they find nothing to list and have no entry
    // to select.
    fixture.db().Close();
    SelectProductDialog products(fixture.db(), 10);
    QCOMPARE(products.model()->rowCount(), 0);
    Show(products);
    Type(products.search_box(), QStringLiteral("a"));
    ClickOk(products);
    // Product OK makes no check, so it accepts even without a selection and reports 0 as the
    // number.
    QCOMPARE(products.result(), int(QDialog::Accepted));
    QCOMPARE(products.selected_number(), 0);

    SelectVendorDialog vendors(fixture.db(), fixture.prompter(), 1);
    QCOMPARE(vendors.model()->rowCount(), 0);
    Show(vendors);
    // With no entries the search box is empty, and the message is built from that empty name.
    fixture.prompter().Expect(NotAValidVendorMessage(""));
    ClickOk(vendors);
    QVERIFY(fixture.prompter().AllAnswered());
    vendors.SetListMode(false);
    Child<QLineEdit>(vendors, "UnlistedName")->setText(QStringLiteral("New Co"));
    Child<QLineEdit>(vendors, "UnlistedEmail")->setText(QStringLiteral("a@newco.example"));
    ClickOk(vendors);  // no message: the scripted prompter fails on any
    // The name and address would pass the checks, but nothing can be stored in a closed database,
    // so the dialog stays open and reports no vendor.
    QVERIFY(vendors.isVisible());
    QCOMPARE(vendors.vendor_number(), 0);
  }

  // An entry whose vendor has status 0 is struck through and has no mark; an active one has a
  // green mark.
  void statusDecidesMarkAndStrikeThrough() {
    test::FixtureDatabase fixture(Fixture());
    // The selection rests on Beta, so the rows of products 12 and 13 are drawn without the
    // highlight, whose colours would upset the pixel counts.
    SelectProductDialog dialog(fixture.db(), 11);
    Show(dialog);
    // Looks the row up by product number, since the name Gamma fits two rows, and grabs just that
    // row's rectangle.
    const auto row_image = [&](int32_t product) {
      const QModelIndex index = dialog.model()->index(dialog.model()->RowOf(product));
      return dialog.list()->viewport()->grab(dialog.list()->visualRect(index)).toImage();
    };
    // QRect's bottom() and right() are the last pixels inside the rectangle, hence the <= in both
    // loops.
    const auto count = [](const QImage& image, QRect area, auto test) {
      int n = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
          n += test(image.pixelColor(x, y)) ? 1 : 0;
      return n;
    };
    const auto dark = [](QColor c) { return qGray(c.rgb()) < 100; };
    const auto green = [](QColor c) { return c.green() > 90 && c.red() < 60 && c.blue() < 60; };

    const QImage gone = row_image(12);  // Gamma of Gone Inc, status 0
    const int h = gone.height();
    // The areas below are measured in font heights, so they fit only if the row is exactly one
    // font height tall.
    QCOMPARE(h, dialog.list()->fontMetrics().height());
    // Covers the mark's column up to just before the name, which starts at 2 * h. With h = 16 it
    // spans x = 8 to 30, and the name starts at 32.
    const QRect mark_area(h / 2, 0, 2 * h - h / 2 - 1, h);
    QCOMPARE(count(gone, mark_area, dark), 0);
    const int width = dialog.list()->fontMetrics().horizontalAdvance(QStringLiteral("Gamma"));
    // Looks at a line one pixel high through the middle of the name. A strike-through darkens all
    // of its pixels, so the count equals the width; the letters alone leave gaps, as the active
    // entry below shows.
    QCOMPARE(count(gone, QRect(2 * h, h / 2, width, 1), dark), width);

    const QImage active = row_image(13);  // Gamma of Acme Corp, status 3
    QVERIFY(count(active, mark_area, green) > 0);
    QVERIFY(count(active, QRect(2 * h, h / 2, width, 1), dark) < width);
  }

  void helpOpensTheDialogsTopic() {
    test::FixtureDatabase fixture(Fixture());
    SelectProductDialog products(fixture.db(), 10);
    SelectVendorDialog vendors(fixture.db(), fixture.prompter(), 1);
    // Neither dialog needs a selection made or an OK first; the pair shares this loop and differs
    // in the expected context, 59 for products and 27 for vendors.
    for (QDialog* dialog : {static_cast<QDialog*>(&products), static_cast<QDialog*>(&vendors)}) {
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("HelpButton")),
                        Qt::LeftButton);
      HelpWindow* help = HelpWindow::Instance();
      QVERIFY(help);
      QCOMPARE(help->context(), dialog == &products ? 59 : 27);
      QVERIFY(help->topic_found());
      // Closed in each pass, so that the next dialog has to bring up its own topic.
      help->close();
    }
  }

  // Statuses 5 and 6 have a mark in the vendor list alone; 0, 2 and 8 have none in either list,
  // and the others look the same in both.
  void marksDependOnTheList() {
    struct Case {
      int32_t status;
      const char* product;  // empty: no mark
      const char* vendor;
    } cases[] = {
        {0, "", ""},   {1, "\u2717", "\u2717"}, {2, "", ""},       {3, "\u2713", "\u2713"},
        {4, "$", "$"}, {5, "", "\u260E"},       {6, "", "\u2736"}, {7, "?", "?"},
        {8, "", ""},
    };
    for (const Case& c : cases) {
      // A missing mark becomes a null QString, which compares equal to the empty string from the
      // table.
      const auto symbol = [&](PickListKind kind) {
        const std::optional<StatusMark> mark = MarkOf(kind, c.status);
        return mark ? mark->symbol : QString();
      };
      QCOMPARE(symbol(PickListKind::kProducts), QString::fromUtf8(c.product));
      QCOMPARE(symbol(PickListKind::kVendors), QString::fromUtf8(c.vendor));
    }
  }
};

}  // namespace vl::gui

// The class with Q_OBJECT stands in a .cpp file, so the moc output is included at the end, after
// the class it describes.
QTEST_MAIN(vl::gui::PickListTest)
#include "pick_list_test.moc"
