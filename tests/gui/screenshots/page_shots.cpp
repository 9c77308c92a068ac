#include "page_shots.h"

#include <QApplication>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/vendordb/queries.h"
#include "core/vendordb/updates.h"
#include "gui/dialogs/select_product_dialog.h"
#include "gui/dialogs/select_vendor_dialog.h"
#include "gui/pages/type_of_request_page.h"
#include "gui/wizard/request_wizard.h"

namespace vl::gui {
namespace {

class SilentPrompter : public Prompter {
 public:
  PromptAnswer Show(const Prompt&) override { return PromptAnswer::Ok; }
};

// The sample vendor data in a database of its own, made once for all shots.
struct SampleDatabase {
  SampleDatabase() {
    const std::string main = dir.path().toStdString() + "/";
    OpenOptions options;
    options.main_dir = main;
    options.update_dir = main + "Update/";
    options.sample_dir = SampleDataDirectory();
    db.Open(options);
  }
  QTemporaryDir dir;
  SilentPrompter prompter;
  VendorDatabase db{prompter};
};

SampleDatabase& Sample() {
  static SampleDatabase sample;
  return sample;
}

QPixmap Shown(QWidget& widget) {
  widget.show();
  QApplication::processEvents();
  return widget.grab();
}

QPixmap ProductList(const char* typed) {
  VendorDatabase& db = Sample().db;
  SelectProductDialog dialog(db, GetProductNumber(db, "RTL8169 PCI Gigabit Ethernet"));
  if (typed) {
    dialog.search_box()->clear();
    QTest::keyClicks(dialog.search_box(), QString::fromLatin1(typed));
  }
  return Shown(dialog);
}

QPixmap VendorList(bool unlisted) {
  SelectVendorDialog dialog(Sample().db, Sample().prompter, 5);
  if (unlisted) {
    dialog.findChild<QRadioButton*>(QStringLiteral("UnlistedButton"))->click();
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("UnlistedName")),
                     QStringLiteral("Corner Shop Computers"));
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("UnlistedEmail")),
                     QStringLiteral("help@cornershop.example"));
  }
  return Shown(dialog);
}

QLineEdit* PageBox(RequestWizard& wizard, const char* name) {
  return wizard.PageWithId(kPageTypeOfRequest)->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// The type of request page after "gig" was typed: the completion is shown, selected.
QPixmap Completion() {
  return WizardOver(Sample().db, kStartNewRequest, false, [](RequestWizard& wizard) {
    QLineEdit* product = PageBox(wizard, "Product");
    product->setFocus();
    QTest::keyClicks(product, QStringLiteral("gig"));
  });
}

// A product of the sample database typed and left: its vendor and its service levels.
QPixmap VendorFound() {
  return WizardOver(Sample().db, kStartNewRequest, false, [](RequestWizard& wizard) {
    QLineEdit* product = PageBox(wizard, "Product");
    product->setFocus();
    QTest::keyClicks(product, QStringLiteral("rtl8169 pci"));
    QLineEdit* version = PageBox(wizard, "Version");
    version->setFocus();
    QTest::keyClicks(version, QStringLiteral("3.1"));
    QTest::keyClicks(PageBox(wizard, "SerialNumber"), QStringLiteral("SN-20417"));
    QTest::qWait(TypeOfRequestPage::kLookUpMs + 100);
  });
}

}  // namespace

std::vector<NamedShot> PageShots() {
  return {
      {"wizard_194_small_layout",
       [] { return WizardOver(Sample().db, kStartPersonalInfo, true, {}); }},
      {"wizard_195_completion", Completion},
      {"wizard_195_vendor_found", VendorFound},
      {"select_product", [] { return ProductList(nullptr); }},
      {"select_product_typed", [] { return ProductList("usb"); }},
      {"select_vendor", [] { return VendorList(false); }},
      {"select_vendor_unlisted", [] { return VendorList(true); }},
  };
}

}  // namespace vl::gui
