// "Type of Request", the first page of every request: the product (typed with completion from
// the vendor database, or picked in "Select Product"), its version and serial number, the vendor
// (found from the product, picked in "Select Vendor" or typed in there as an unlisted vendor), the
// type of support, the service level and the type of request.
//
// While the page is shown a 500 ms timer looks the product up once typing has paused; the rules
// of the look-up and of leaving the page are core/request/product_choice.h.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/vendordb/product_completion.h"
#include "gui/pages/request_page.h"

namespace vl::gui {

// The product name box: after each typed character (Backspace aside) is in, it lets the page
// complete the name.
class ProductBox : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::function<void()> on_character_typed;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TypeOfRequestPage : public RequestPage {
  Q_OBJECT

 public:
  static constexpr int kProductLimit = 30;
  static constexpr int kVersionLimit = 15;
  static constexpr int kSerialLimit = 25;
  static constexpr int kLookUpMs = 500;

  TypeOfRequestPage(const PageInfo& info, SupportRequest& request, PageHost& wizard);
  ~TypeOfRequestPage() override;

  bool EnterPage() override;
  bool LeavePage() override;
  void Command(PageCommand command, int value) override;

  // The look-up timer; it runs while the page is shown.
  const QTimer& look_up_timer() const { return timer_; }

 protected:
  bool CreatePage() override;
  bool ExchangeData(bool to_record) override;

 private:
  VendorDatabase& Db();
  // Record → controls; the product box only when `with_product`.
  void ShowRequest(bool with_product);
  void SetProductText(const std::string& product);  // without counting as typing
  void SetRepeatRequest(bool repeat);
  void EvaluateNext();
  void RefreshLevels();
  void LookUpProduct();
  void CompleteProduct();
  void OnFocusChanged(QWidget* old_focus, QWidget* new_focus);
  void ProductLeft();
  void VersionLeft();
  void RequestTypeClicked();
  void ServiceLevelChosen(int index);
  void OpenSelectProduct();
  void OpenSelectVendor();
  void OpenPreviousRequest();

  std::unique_ptr<VendorDatabase> closed_db_;  // stands in while the run has no database
  ProductBox* product_ = nullptr;
  QPushButton* select_product_ = nullptr;
  QLineEdit* version_ = nullptr;
  QLineEdit* serial_ = nullptr;
  QLabel* vendor_ = nullptr;
  QPushButton* select_vendor_ = nullptr;
  std::array<QRadioButton*, 5> types_{};  // by RequestType
  QComboBox* priority_ = nullptr;
  QComboBox* service_level_ = nullptr;
  QCheckBox* repeat_ = nullptr;
  QTimer timer_;

  std::string shown_product_;    // Product as it was when the page was shown
  bool product_typed_ = false;   // the product box changed since the last look-up
  bool fields_changed_ = false;  // version typed or a look-up done: a registration may be due
  ProductCompletion completion_;
  bool completion_shown_ = false;
  bool filling_ = false;  // the page is filling its controls: their changes are not the user's
};

}  // namespace vl::gui
