// The type of request page inside the request wizard, over a small vendor database: completion
// and the database's capitals, the vendor found from the product, the pick lists, the request
// type, and what leaving the page stores.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/vendordb/queries.h"
#include "core/vendordb/registrations.h"
#include "gui/dialogs/select_product_dialog.h"
#include "gui/dialogs/select_vendor_dialog.h"
#include "gui/support/fixture_database.h"
#include "gui/support/modal.h"
#include "gui/wizard/wizard_fixture.h"
#include "support/confirmation_numbers.h"

namespace vl::gui {

using test::WhenModal;

namespace {

// Acme Corp makes the Gigabit Ethernet Controller (service levels of its own, phones row 2);
// Beta Systems makes the GIGABYTE Disk.
test::FixtureDatabase::Files Fixture() {
  // The rows refer to one another by number. Product 10 names vendor 1, its 7 is the second column
  // of both warrdesc rows, and its 2 picks "Acme line" in phones. Product 11 carries 1 where
  // product 10 has the 7, and no warrdesc row has 1 there, so it has no service levels of its own.
  return {{"vendors",
           "1,\"Acme Corp\",\"help@acme.example\",3\n"
           "2,\"Beta Systems\",\"b@beta.example\",4\n"},
          {"products",
           "10,1,\"Gigabit Ethernet Controller\",,,,,,7,1,2,\n"
           "11,2,\"GIGABYTE Disk\",,,,,,1,1,1,\n"},
          {"warrdesc", "1,7,\"Basic Care\"\n2,7,\"Gold Care\"\n"},
          {"phones", "1,\"Default\",\"1-800-555-0100\"\n2,\"Acme line\",\"1-800-555-0142\"\n"}};
}

// A wizard on the type of request page over the fixture database.
struct PageRig {
  // Declared before the rig, so destroyed after it: the rig's host keeps a pointer to this
  // database.
  test::FixtureDatabase fixture{Fixture()};
  test::WizardRig rig{true, &CreateRequestPage};

  PageRig() {
    // The database has to be in place before Start, which brings up the page that uses it.
    rig.host.db = &fixture.db();
    rig.Start(kStartNewRequest);
    // qFail records the failure but does not leave the constructor, so the test body still runs.
    if (rig.page() != kPageTypeOfRequest)
      QTest::qFail("the wizard is not on the type of request page", __FILE__, __LINE__);
    // Focus events reach only an active window, and much of what is tested here happens when a box
    // loses the focus.
    if (!QTest::qWaitForWindowActive(rig.wizard.get()))
      QTest::qFail("the wizard did not become active", __FILE__, __LINE__);
  }

  // Finds a control by its object name among the page's children, as a line edit unless the caller
  // names another class. A wrong name or class fails the test under that name, and the caller
  // still gets null.
  template <class T = QLineEdit>
  T* Control(const char* name) const {
    T* control =
        rig.wizard->PageWithId(kPageTypeOfRequest)->findChild<T*>(QString::fromLatin1(name));
    if (!control) QTest::qFail(name, __FILE__, __LINE__);
    return control;
  }
  QLineEdit* product() const { return Control("Product"); }
  QString vendor() const { return Control<QLabel>("Vendor")->text(); }
  bool select_vendor() const { return Control<QPushButton>("SelectVendor")->isEnabled(); }
  bool next() const { return rig.button(WizardButton::kNext)->isEnabled(); }
  RequestInfo& req() { return rig.request.req; }

  // Adds to what the box holds, so a test that wants to replace text clears the box first. Taking
  // the focus also makes the box that had it lose it: typing a version leaves the product box.
  void Type(const char* name, const QString& text) {
    QLineEdit* box = Control(name);
    box->setFocus();
    QTest::keyClicks(box, text);
  }
  // Moves the focus out of the product box, as a Tab does.
  void LeaveProduct() { Control("Version")->setFocus(); }
  QStringList ServiceLevels() const {
    QStringList out;
    auto* list = Control<QComboBox>("SupportStatus");
    for (int i = 0; i < list->count(); ++i)
      out << list->itemText(i);
    return out;
  }
};

// Meant for the callbacks run while a dialog is open. The click ends the dialog, after which the
// call that opened it returns.
void ClickOk(QDialog* dialog) {
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
}

}  // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Every test builds its own PageRig, so no database or request is carried from one to
// the next.
class TypeOfRequestPageTest : public QObject {
  Q_OBJECT

 private slots:
  void completionShowsTheRestOfTheStoredNameSelected() {
    PageRig p;
    p.Type("Product", QStringLiteral("gig"));
    // Both products begin with "gig". The three typed letters stay as typed, and the rest of the
    // stored name follows them, selected.
    QCOMPARE(p.product()->text(), QStringLiteral("gigabit Ethernet Controller"));
    QCOMPARE(p.product()->selectedText(), QStringLiteral("abit Ethernet Controller"));
    // With "a" and "b" both products still fit; "y" leaves only GIGABYTE Disk, so the tail becomes
    // "TE Disk" in the stored capitals.
    QTest::keyClicks(p.product(), QStringLiteral("aby"));  // typing on replaces the selection
    QCOMPARE(p.product()->text(), QStringLiteral("gigabyTE Disk"));
    QCOMPARE(p.product()->selectedText(), QStringLiteral("TE Disk"));
    // The key deletes the selected "TE Disk". Completing again here would put the tail straight
    // back, and the user could never shorten the name.
    QTest::keyClick(p.product(), Qt::Key_Backspace);  // no completion after a Backspace
    QCOMPARE(p.product()->text(), QStringLiteral("gigaby"));
    // Leaving does more than fix the capitals: the bare "gigaby" is also finished to the full
    // name.
    p.LeaveProduct();
    QCOMPARE(p.product()->text(), QStringLiteral("GIGABYTE Disk"));  // the database's capitals
    QTRY_COMPARE(p.vendor(), QStringLiteral("Beta Systems"));
    QCOMPARE(p.req().product, std::string("GIGABYTE Disk"));
  }

  void textTypedPastTheCompletedNameKeepsItsOwnCharacters() {
    PageRig p;
    p.Type("Product", QStringLiteral("gig"));
    // End drops the selection and puts the cursor behind it. Without it, " 2" would replace the
    // completed tail and give "gig 2".
    QTest::keyClick(p.product(), Qt::Key_End);
    QTest::keyClicks(p.product(), QStringLiteral(" 2"));
    p.LeaveProduct();
    QCOMPARE(p.product()->text(), QStringLiteral("gigabit Ethernet Controller 2"));
    // No product has this name, so the look-up ends by offering "Select Vendor". Waiting for that
    // shows the look-up has run; the empty vendor below would prove nothing by itself, being empty
    // beforehand too.
    QTRY_VERIFY(p.select_vendor());
    QCOMPARE(p.vendor(), QString());
  }

  // An empty vendor stands for a product that must not be found. The second row differs from a
  // stored name by its last letter only, so a match on the beginning of the name would fail it.
  void theProductsNameInOtherCapitalsFindsItsVendor_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("vendor");
    QTest::newRow("capitals") << "GIGABIT ETHERNET CONTROLLER"
                              << "Acme Corp";
    QTest::newRow("one letter more") << "GIGABIT ETHERNET CONTROLLERS"
                                     << "";
  }
  void theProductsNameInOtherCapitalsFindsItsVendor() {
    QFETCH(QString, typed);
    QFETCH(QString, vendor);
    PageRig p;
    QVERIFY(!p.select_vendor());  // the page opened with an empty product box
    p.Type("Product", typed);
    // Until the look-up runs the vendor is empty and "Select Vendor" disabled.
    if (vendor.isEmpty())
      QTRY_VERIFY(p.select_vendor());
    else
      QTRY_COMPARE(p.vendor(), vendor);
    // The label, the buttons and the request have to agree. A found vendor brings its code and
    // e-mail from the vendors row and opens Next; an unknown product leaves code 0 and no address,
    // and opens "Select Vendor" instead.
    QCOMPARE(p.req().vendor, vendor.toStdString());
    QCOMPARE(p.select_vendor(), vendor.isEmpty());
    QCOMPARE(p.next(), !vendor.isEmpty());
    QCOMPARE(p.req().vendor_code, vendor.isEmpty() ? 0 : 1);
    QCOMPARE(p.req().email, std::string(vendor.isEmpty() ? "" : "help@acme.example"));
    QCOMPARE(p.product()->text(), typed);  // as typed until the box is left
  }

  // The list starts with four general entries. A product with levels of its own replaces them, and
  // a later product without any leaves the list alone, so the order of the two products matters
  // here.
  void theProductsServiceLevelsReplaceTheEntriesShown() {
    PageRig p;
    QCOMPARE(p.ServiceLevels(), (QStringList{"Basic", "Standard", "Extended", "Premium"}));
    auto* priority = p.Control<QComboBox>("Priority");
    QCOMPARE(priority->count(), 14);
    QCOMPARE(priority->itemText(6), QStringLiteral("Governement"));
    QCOMPARE(priority->currentIndex(), 2);
    p.Type("Product", QStringLiteral("Gigabit Ethernet Controller"));
    QTRY_COMPARE(p.vendor(), QStringLiteral("Acme Corp"));
    p.LeaveProduct();
    QCOMPARE(p.ServiceLevels(), (QStringList{"Basic Care", "Gold Care"}));
    auto* levels = p.Control<QComboBox>("SupportStatus");
    levels->setFocus();
    // One step down from the first entry gives index 1, and the request takes both the index and
    // its text.
    QTest::keyClick(levels, Qt::Key_Down);
    QCOMPARE(p.req().support_status_idx, int16_t{1});
    QCOMPARE(p.req().support_status, std::string("Gold Care"));

    // A product without levels of its own keeps the entries the list has.
    p.product()->clear();
    p.Type("Product", QStringLiteral("GIGABYTE Disk"));
    QTRY_COMPARE(p.vendor(), QStringLiteral("Beta Systems"));
    p.LeaveProduct();
    QCOMPARE(p.ServiceLevels(), (QStringList{"Basic Care", "Gold Care"}));
  }

  // Follows one registration both ways: Next writes it to the database, and the version box reads
  // it back after Back.
  void leavingStoresTheRegistrationAndTheDialUpNumber() {
    PageRig p;
    p.Type("Product", QStringLiteral("Gigabit Ethernet Controller"));
    p.Type("Version", QStringLiteral("2.1"));
    p.Type("SerialNumber", QStringLiteral("SN-77"));
    QTRY_VERIFY(p.next());
    p.rig.Click(WizardButton::kNext);
    QCOMPARE(p.rig.page(), int(kPageProblemReport));
    Registration registration;
    // The name is given in small letters on purpose: the registration must be found whatever the
    // capitals.
    QVERIFY(FindRegistration(p.fixture.db(), "gigabit ethernet controller", "2.1", registration));
    QCOMPARE(registration.serial_number, std::string("SN-77"));
    QCOMPARE(p.rig.request.client.dial, std::string("1-800-555-0142"));
    QCOMPARE(p.req().product_number, 10);

    // Back on the page, the version box finds the registration and fills in the serial number.
    p.rig.Click(WizardButton::kBack);
    QCOMPARE(p.rig.page(), int(kPageTypeOfRequest));
    // Emptied first, so that "SN-77" can only come back from the stored registration.
    p.Control("SerialNumber")->clear();
    p.Control("Version")->clear();
    p.Type("Version", QStringLiteral("2.1"));
    // Moving on from the version box is what sets off the search for the registration.
    p.Control("SerialNumber")->setFocus();
    QCOMPARE(p.Control("SerialNumber")->text(), QStringLiteral("SN-77"));
  }

  void noRegistrationWithoutASerialNumber() {
    PageRig p;
    p.Type("Product", QStringLiteral("Gigabit Ethernet Controller"));
    p.Type("Version", QStringLiteral("2.1"));
    QTRY_VERIFY(p.next());
    // Set up before the click on Next, because the modal dialog runs its own event loop inside
    // that click.
    test::ClickInModal<QDialog>("ContinueButton");  // "Serial Number Missing"
    p.rig.Click(WizardButton::kNext);
    QCOMPARE(p.rig.page(), int(kPageProblemReport));
    Registration registration;
    QVERIFY(!FindRegistration(p.fixture.db(), "gigabit ethernet controller", "", registration));
  }

  void anUnlistedProductGoesUnderTheVendorPickedForIt() {
    PageRig p;
    p.Type("Product", QStringLiteral("Mystery Box"));
    QTRY_VERIFY(p.select_vendor());
    QVERIFY(!p.next());
    WhenModal<SelectVendorDialog>([](SelectVendorDialog* dialog) {
      // Typing then replaces whatever the search box already holds.
      dialog->search_box()->selectAll();
      QTest::keyClicks(dialog->search_box(), QStringLiteral("Beta Systems"));
      ClickOk(dialog);
    });
    // The click returns only once the dialog has closed, so the checks below need no waiting.
    QTest::mouseClick(p.Control<QPushButton>("SelectVendor"), Qt::LeftButton);
    QCOMPARE(p.vendor(), QStringLiteral("Beta Systems"));
    QCOMPARE(p.req().vendor_code, 2);
    QVERIFY(!p.select_vendor());
    QVERIFY(p.next());
    // Any serial number will do; without one, Next would first ask about the missing number.
    p.Type("SerialNumber", QStringLiteral("1"));
    p.rig.Click(WizardButton::kNext);
    QCOMPARE(p.rig.page(), int(kPageProblemReport));
    // Leaving the page has added the product under number 40000, not 12, the next after the
    // fixture's 10 and 11, and tied it to vendor 2, the one picked.
    QCOMPARE(GetProductNumber(p.fixture.db(), "mystery box"), 40000);
    QCOMPARE(GetRecordNumber(p.fixture.db(), kProducts, 40000, field::kProductVendor), 2);
    QCOMPARE(p.req().product_number, 40000);
  }

  void anUnlistedVendorIsAddedFromThePage() {
    PageRig p;
    p.Type("Product", QStringLiteral("Mystery Box"));
    QTRY_VERIFY(p.select_vendor());
    WhenModal<SelectVendorDialog>([](SelectVendorDialog* dialog) {
      dialog->SetListMode(false);
      dialog->findChild<QLineEdit*>(QStringLiteral("UnlistedName"))->setText("Corner Shop");
      dialog->findChild<QLineEdit*>(QStringLiteral("UnlistedEmail"))->setText("a@corner.example");
      ClickOk(dialog);
    });
    // Tabbing on from the serial number to "Select Vendor" opens it.
    p.Control("SerialNumber")->setFocus();
    // The focus reason matters: a plain setFocus would not look like a Tab to the button. The
    // vendor is then awaited, since no click is there to return when the dialog closes.
    p.Control<QPushButton>("SelectVendor")->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(p.vendor(), QStringLiteral("Corner Shop"));
    QCOMPARE(p.req().vendor_code, kFirstUserVendor);
    QCOMPARE(p.req().email, std::string("a@corner.example"));
  }

  void selectProductTakesTheDialogsTextAndLooksItUp() {
    PageRig p;
    // Gives the version box something to lose: choosing a product empties it.
    p.Type("Version", QStringLiteral("9"));
    WhenModal<SelectProductDialog>([](SelectProductDialog* dialog) {
      QCOMPARE(dialog->model()->rowCount(), 2);
      QTest::keyClick(dialog->list(), Qt::Key_End);  // GIGABYTE Disk
      ClickOk(dialog);
    });
    QTest::mouseClick(p.Control<QPushButton>("SelectProduct"), Qt::LeftButton);
    QCOMPARE(p.product()->text(), QStringLiteral("GIGABYTE Disk"));
    QCOMPARE(p.Control("Version")->text(), QString());
    // Compared without waiting, unlike after typing: the look-up is complete when the dialog has
    // closed.
    QCOMPARE(p.vendor(), QStringLiteral("Beta Systems"));
    QVERIFY(!p.select_vendor());
    QVERIFY(p.next());
    QCOMPARE(p.rig.wizard->focusWidget(), p.Control("Version"));

    // The dialog opens on the request's product.
    WhenModal<SelectProductDialog>([](SelectProductDialog* dialog) {
      QCOMPARE(dialog->selected_number(), 11);
      dialog->reject();
    });
    QTest::mouseClick(p.Control<QPushButton>("SelectProduct"), Qt::LeftButton);
    QCOMPARE(p.product()->text(), QStringLiteral("GIGABYTE Disk"));
  }

  void anotherRequestTypeKeepsProductAndVendorButNotTheTypesAnswers() {
    PageRig p;
    p.Type("Product", QStringLiteral("Gigabit Ethernet Controller"));
    QTRY_VERIFY(p.next());
    // Answers belonging to the first request type, planted so that their removal can be seen.
    p.rig.request.problem.description = "It fails.";
    p.rig.request.how_to_comment = "How?";
    p.rig.request.user.confirmation = test::Conf("Q12P3456.QX_");
    // Clicks near the left edge, at half height, where the button's circle is; the middle of a
    // wide button may lie beyond its text and take no click.
    QTest::mouseClick(p.Control<QRadioButton>("RequestType2"), Qt::LeftButton, {},
                      QPoint(4, p.Control<QRadioButton>("RequestType2")->height() / 2));
    QCOMPARE(p.rig.request.user.request_type, RequestType::kInformation);
    QCOMPARE(p.rig.request.problem.description, std::string());
    QCOMPARE(p.rig.request.how_to_comment, std::string());
    QCOMPARE(p.rig.request.user.confirmation, std::nullopt);  // the wizard reset its steps
    QCOMPARE(p.req().product, std::string("Gigabit Ethernet Controller"));
    QCOMPARE(p.req().vendor, std::string("Acme Corp"));

    // An information request needs a vendor but no product.
    p.product()->clear();
    QTRY_COMPARE(p.req().vendor, std::string());
    QVERIFY(!p.next());
  }

  void clearProductEmptiesTheBoxesAndTheRecord() {
    PageRig p;
    p.Type("Product", QStringLiteral("Gigabit Ethernet Controller"));
    p.Type("Version", QStringLiteral("2.1"));
    // The vendor must be there before the command, or its empty label afterwards would show
    // nothing.
    QTRY_COMPARE(p.vendor(), QStringLiteral("Acme Corp"));
    p.rig.wizard->SendToPage(kPageTypeOfRequest, PageCommand::kClearProduct);
    for (const char* name : {"Product", "Version", "SerialNumber"})
      QCOMPARE(p.Control(name)->text(), QString());
    QCOMPARE(p.vendor(), QString());
    QCOMPARE(p.req().vendor_code, 0);
    QCOMPARE(p.req().product_number, 0);
    QCOMPARE(p.req().product, std::string());
  }

  void boxLimits() {
    PageRig p;
    QCOMPARE(p.Control("Product")->maxLength(), 30);
    QCOMPARE(p.Control("Version")->maxLength(), 15);
    QCOMPARE(p.Control("SerialNumber")->maxLength(), 25);
    QVERIFY(!p.Control<QWidget>("RepeatRequest")->isEnabled());
  }
};

}  // namespace vl::gui

// Supplies main with an application object. The .moc include below is needed because the Q_OBJECT
// class is defined in a source file, not a header.
QTEST_MAIN(vl::gui::TypeOfRequestPageTest)
#include "type_of_request_page_test.moc"
