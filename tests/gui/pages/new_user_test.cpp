// A whole run of the program for a new user: the shipped vendor data goes into a fresh database,
// the user fills in the personal information, types a product that the database completes with
// its vendor, picks a vendor from the list for a product it lacks, and adds an unlisted vendor.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "gui/app/application.h"
#include "gui/dialogs/select_vendor_dialog.h"
#include "gui/pages/type_of_request_page.h"
#include "gui/support/gui_home.h"
#include "gui/support/modal.h"
#include "gui/support/qtest_prompter.h"
#include "gui/support/running_wizard.h"
#include "gui/ui/qt_prompter.h"
#include "gui/wizard/request_wizard.h"

namespace vl::gui {
namespace {

using test::On;
using test::RunningWizard;
using test::Type;

QString VendorShown(RequestWizard& wizard) {
  return On<QLabel>(wizard, kPageTypeOfRequest, "Vendor")->text();
}

// Replaces the product box's text as the user does, then waits for the look-up.
void RetypeProduct(RequestWizard& wizard, const QString& text) {
  QLineEdit* product = On(wizard, kPageTypeOfRequest, "Product");
  product->setFocus();
  product->selectAll();
  QTest::keyClick(product, Qt::Key_Delete);
  QTest::keyClicks(product, text);
  QTest::qWait(TypeOfRequestPage::kLookUpMs * 2);
}

void ChooseVendor(RequestWizard& wizard, std::function<void(SelectVendorDialog*)> choose) {
  test::WhenModal<SelectVendorDialog>(std::move(choose));
  QTest::mouseClick(On<QPushButton>(wizard, kPageTypeOfRequest, "SelectVendor"), Qt::LeftButton);
}

// Fills in what a new user fills in and goes on to the type of request page.
void PersonalInformation(RequestWizard& wizard) {
  Type(wizard, kPagePersonalInfo, "FirstName", QStringLiteral("Ada"));
  Type(wizard, kPagePersonalInfo, "LastName", QStringLiteral("Lovelace"));
  Type(wizard, kPagePersonalInfo, "Address_1", QStringLiteral("12 St James's Square"));
  Type(wizard, kPagePersonalInfo, "City", QStringLiteral("London"));
  QVERIFY(!wizard.button(WizardButton::kNext)->isEnabled());
  Type(wizard, kPagePersonalInfo, "Country", QStringLiteral("England"));
  QVERIFY(wizard.button(WizardButton::kNext)->isEnabled());
  QTest::mouseClick(wizard.button(WizardButton::kNext), Qt::LeftButton);
  QCOMPARE(wizard.ActivePageId(), int(kPageTypeOfRequest));
}

void TypeOfRequest(RequestWizard& wizard) {
  Type(wizard, kPageTypeOfRequest, "Product", QStringLiteral("net"));
  QLineEdit* product = On(wizard, kPageTypeOfRequest, "Product");
  QCOMPARE(product->text(), QStringLiteral("netWidget 2000"));
  QTRY_COMPARE(VendorShown(wizard), QStringLiteral("Northwind Systems"));
  On(wizard, kPageTypeOfRequest, "Version")->setFocus();
  QCOMPARE(product->text(), QStringLiteral("NetWidget 2000"));
  QVERIFY(!On<QPushButton>(wizard, kPageTypeOfRequest, "SelectVendor")->isEnabled());

  RetypeProduct(wizard, QStringLiteral("Home-built Router"));
  QCOMPARE(VendorShown(wizard), QString());
  ChooseVendor(wizard, [](SelectVendorDialog* dialog) {
    QTest::keyClick(dialog->list(), Qt::Key_End);
    QTest::keyClick(dialog->list(), Qt::Key_Home);  // Acme Corp, its name in the search box
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
  });
  QCOMPARE(VendorShown(wizard), QStringLiteral("Acme Corp"));

  RetypeProduct(wizard, QStringLiteral("Garage Gadget"));
  ChooseVendor(wizard, [](SelectVendorDialog* dialog) {
    dialog->SetListMode(false);
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("UnlistedName")),
                     QStringLiteral("Corner Shop"));
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("UnlistedEmail")),
                     QStringLiteral("help@corner.example"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
  });
  QCOMPARE(VendorShown(wizard), QStringLiteral("Corner Shop"));
  QVERIFY(wizard.button(WizardButton::kNext)->isEnabled());
}

}  // namespace

class NewUserTest : public QObject {
  Q_OBJECT

 private slots:
  void fillsInPersonalInformationAndFindsProductsAndVendors() {
    test::GuiHome home;
    home.root().Write("share/vendordb/vendors.txt",
                      "1,\"Acme Corp\",\"help@acme.example\",3\n"
                      "2,\"Northwind Systems\",\"support@northwind.example\",4\n");
    home.root().Write("share/vendordb/products.txt",
                      "10,2,\"NetWidget 2000\",,,,,,1,1,1,\n"
                      "11,1,\"Acme Anvil\",,,,,,1,1,1,\n");
    test::QtTestPrompter prompter;
    QtPump pump;
    Application app(prompter, pump);
    bool walked = false;
    QCOMPARE(test::WalkWizard(app, prompter, {"dqr"},
                              [&](RequestWizard& wizard) {
                                QCOMPARE(wizard.ActivePageId(), int(kPagePersonalInfo));
                                PersonalInformation(wizard);
                                TypeOfRequest(wizard);
                                walked = true;
                              }),
             0);
    QVERIFY(walked);
    QVERIFY(prompter.AllAnswered());
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::NewUserTest)
#include "new_user_test.moc"
