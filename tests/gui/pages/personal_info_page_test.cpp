// The personal information page inside the request wizard: completeness driving Next and Back,
// the capital-letter zip code, the consent box's second line and the contact list.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "gui/wizard/wizard_fixture.h"

namespace vl::gui {

using test::WizardRig;

namespace {

// Finds a line edit by its object name, and on the personal information page alone, so a box of
// the same name on another page is not picked up. An unknown name gives null.
QLineEdit* Box(WizardRig& rig, const char* name) {
  return rig.wizard->PageWithId(kPagePersonalInfo)
      ->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// The same search for other widget types; the caller names the type, and a mismatch gives null
// just as a wrong name does.
template <class T>
T* Control(WizardRig& rig, const char* name) {
  return rig.wizard->PageWithId(kPagePersonalInfo)->findChild<T*>(QString::fromLatin1(name));
}

// Types over what the box holds, as a user who selects it all first.
void TypeInto(WizardRig& rig, const char* name, const QString& text) {
  QLineEdit* box = Box(rig, name);
  box->setFocus();
  // The selection makes the first key replace the old content. With an empty text no key is
  // pressed, so the box would keep what it holds; this helper cannot clear a box.
  box->selectAll();
  QTest::keyClicks(box, text);
}

// The page enables Next and Back together, so one value can stand for both. If they differ, the
// test is marked as failed and the state of Next is returned.
bool NextAndBack(WizardRig& rig) {
  const bool next = rig.button(WizardButton::kNext)->isEnabled();
  const bool back = rig.button(WizardButton::kBack)->isEnabled();
  // qFail is called directly because the QFAIL macro returns without a value, which does not fit a
  // bool function. It records the failure but does not leave, so the caller carries on.
  if (next != back) QTest::qFail("Next and Back disagree", __FILE__, __LINE__);
  return next;
}

}  // namespace

// The rig's first argument decides how the user data starts: with false the page begins
// incomplete, with true it can be left through Next straight away.
class PersonalInfoPageTest : public QObject {
  Q_OBJECT

 private slots:
  // The contact number is the index in the contact list, from 0 for Vendlink to 4 for Postal
  // Service. The last column tells whether the page counts as complete with that choice.
  void completenessFollowsTheWayOfContact_data() {
    QTest::addColumn<int>("contact");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("complete");
    QTest::newRow("Vendlink") << 0 << "" << true;
    QTest::newRow("Postal Service needs address line 1 and state") << 4 << "" << false;
    QTest::newRow("Email without an address") << 1 << "" << false;
    // Completeness asks only for some text here; the form of the address is checked later, when
    // Next is clicked.
    QTest::newRow("Email with any text") << 1 << "ada" << true;
    QTest::newRow("Phone without a number") << 2 << "" << false;
    QTest::newRow("FAX without a number") << 3 << "" << false;
  }
  void completenessFollowsTheWayOfContact() {
    QFETCH(int, contact);
    QFETCH(QString, email);
    QFETCH(bool, complete);
    WizardRig rig(false, &CreateRequestPage);
    rig.Start(kStartPersonalInfo);
    QCOMPARE(rig.page(), int(kPagePersonalInfo));
    QVERIFY(!NextAndBack(rig));
    TypeInto(rig, "FirstName", QStringLiteral("Ada"));
    TypeInto(rig, "LastName", QStringLiteral("Lovelace"));
    TypeInto(rig, "Address_2", QStringLiteral("12 St James's Square"));
    TypeInto(rig, "City", QStringLiteral("London"));
    QVERIFY(!NextAndBack(rig));  // neither state nor country yet
    // Either a state or a country completes the address, so this one entry turns both buttons on.
    TypeInto(rig, "Country", QStringLiteral("England"));
    QVERIFY(NextAndBack(rig));
    auto* list = Control<QComboBox>(rig, "PrefContact");
    list->setFocus();
    // Home gives a known start, and each Down moves on by one entry: contact 3 ends at index 3,
    // FAX.
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < contact; ++i)
      QTest::keyClick(list, Qt::Key_Down);
    // The request follows the list at once, without a click on Next.
    QCOMPARE(rig.request.user.pref_contact, int16_t(contact));
    if (!email.isEmpty()) TypeInto(rig, "Email", email);
    QCOMPARE(NextAndBack(rig), complete);
    QCOMPARE(rig.request.user.address_2, std::string("12 St James's Square"));
    // Rows without an e-mail address leave the box alone, and the request must then hold an empty
    // string.
    QCOMPARE(rig.request.user.email, email.toStdString());
  }

  void theContactListAndTheLimits() {
    WizardRig rig(true, &CreateRequestPage);
    rig.request.user.pref_contact = 7;  // outside the list: shown as its first entry
    rig.Start(kStartPersonalInfo);
    auto* list = Control<QComboBox>(rig, "PrefContact");
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
      entries << list->itemText(i);
    // The order counts as much as the words, because the index of an entry is the number stored in
    // pref_contact.
    QCOMPARE(entries, (QStringList{"Vendlink", "Email", "Phone", "FAX", "Postal Service"}));
    QCOMPARE(list->currentIndex(), 0);
    for (const char* name : {"FirstName", "LastName", "Company", "Address_1", "Address_2", "City",
                             "State", "Country", "ZipCode", "Phone", "Fax", "Email"})
      QCOMPARE(Box(rig, name)->maxLength(), 50);
  }

  // After a refused e-mail address the wizard disables Next; the Company box does not bring it
  // back, the next change elsewhere does.
  void companyAloneDoesNotReevaluate() {
    WizardRig rig(true, &CreateRequestPage);
    rig.Start(kStartPersonalInfo);
    // There is no @ in this address. It is enough for the page to count as complete, so Next can
    // be clicked, and only the click refuses it.
    TypeInto(rig, "Email", QStringLiteral("ada.example.com"));
    rig.prompter.Expect(
        std::string("The E-mail address should be in this format: jsmith@vendor.com"));
    rig.Click(WizardButton::kNext);
    QVERIFY(rig.prompter.AllAnswered());
    QCOMPARE(rig.page(), int(kPagePersonalInfo));
    // After the refusal the focus goes to the box that needs correcting.
    QCOMPARE(rig.wizard->focusWidget(), Box(rig, "Email"));
    QVERIFY(!rig.button(WizardButton::kNext)->isEnabled());
    TypeInto(rig, "Company", QStringLiteral("Analytical Engines"));
    QVERIFY(!rig.button(WizardButton::kNext)->isEnabled());
    QCOMPARE(rig.request.user.company, std::string("Analytical Engines"));  // kept all the same
    // Any change in the phone box makes the page look at its completeness again. That look does
    // not check the form of the address, so Next returns although the e-mail box still holds the
    // refused text.
    TypeInto(rig, "Phone", QStringLiteral("5"));
    QVERIFY(rig.button(WizardButton::kNext)->isEnabled());
    QCOMPARE(rig.request.user.company, std::string("Analytical Engines"));
  }

  void zipCodeLettersBecomeCapitals() {
    WizardRig rig(true, &CreateRequestPage);
    rig.Start(kStartPersonalInfo);
    TypeInto(rig, "ZipCode", QStringLiteral("sw1y 4jh-"));
    // The accented key is sent as a hand-made event that carries its own text, so that the capital
    // is tested beyond plain ASCII.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
    QApplication::sendEvent(Box(rig, "ZipCode"), &accented);
    // Digits, the space and the hyphens pass unchanged, and the small accented e (U+00E9) becomes
    // its capital (U+00C9).
    QCOMPARE(Box(rig, "ZipCode")->text(), QStringLiteral("SW1Y 4JH-\u00c9"));
    rig.Click(WizardButton::kNext);
    // The request keeps Latin-1, so the accented capital is the single byte C9 and not the two
    // bytes it would take in UTF-8.
    QCOMPARE(rig.request.user.zip_code, std::string("SW1Y 4JH-\xC9"));
  }

  void theSecondConsentLineTogglesTheConsentBox() {
    WizardRig rig(true, &CreateRequestPage);
    rig.Start(kStartPersonalInfo);
    // QApplication::focusWidget gives null while no window of the program is active, so the focus
    // check below would fail without this wait.
    QVERIFY(QTest::qWaitForWindowActive(rig.wizard.get()));
    auto* consent = Control<QCheckBox>(rig, "CanUseInfo");
    auto* second = Control<QLabel>(rig, "ConsentSecondLine");
    QCOMPARE(consent->text(),
             QStringLiteral("The information in this request may not be sold or used"));
    QCOMPARE(second->text(),
             QStringLiteral("except in connection with support from vendor requested."));
    QVERIFY(!consent->isChecked());
    // The second line is a separate label, yet a left click on it must act like one on the box:
    // toggle it, update the request and move the focus there.
    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    QVERIFY(consent->isChecked());
    QCOMPARE(rig.request.user.can_use_info, int16_t{1});
    QCOMPARE(QApplication::focusWidget(), consent);
    // A click near the corner must work as well as one in the middle, which shows that the label
    // reacts over its area and not just at its centre.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(1, 1));
    QVERIFY(!consent->isChecked());
    QCOMPARE(rig.request.user.can_use_info, int16_t{0});
    // The right button does nothing; the box was cleared by the click before and has to stay so.
    QTest::mouseClick(second, Qt::RightButton, {}, second->rect().center());
    QVERIFY(!consent->isChecked());
  }

  // The first showing leaves the buttons as the wizard set them; later ones evaluate.
  void laterShowingsEvaluate() {
    WizardRig rig(true, &CreateRequestPage);
    rig.Start(kStartPersonalInfo);
    // Both buttons are switched off by hand although the data is complete. Showing the page again
    // has to evaluate it and turn them back on.
    rig.wizard->EnableButton(WizardButton::kNext, false);
    rig.wizard->EnableButton(WizardButton::kBack, false);
    QCOMPARE(rig.wizard->SetActivePage(rig.wizard->IndexOf(kPagePersonalInfo)), true);
    QVERIFY(NextAndBack(rig));
  }

  void theSmallLayoutSplitsTheRegistrationText() {
    for (bool large : {false, true}) {
      WizardRig rig(true, &CreateRequestPage);
      // The pages exist before Start, and the font size is set first so that the page already has
      // it when it is shown.
      rig.wizard->PageWithId(kPagePersonalInfo)->set_large_fonts(large);
      rig.Start(kStartPersonalInfo);
      // With large set, the text of the box stops after "Register me as a"; otherwise the box
      // holds the whole phrase.
      QCOMPARE(Control<QCheckBox>(rig, "RegisterUser")->text(),
               large ? QStringLiteral("Register me as a")
                     : QStringLiteral("Register me as a Vendlink user"));
    }
  }
};

}  // namespace vl::gui

// Creates the QApplication that the widgets need and runs the slots; a slot ending in _data feeds
// the test of the same name.
QTEST_MAIN(vl::gui::PersonalInfoPageTest)
#include "personal_info_page_test.moc"
