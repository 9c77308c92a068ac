/*
 * Keeps the controls and the request in step while a product, its vendor, service level and serial
 * number are worked out from the vendor database. Edits reach the record through
 * ExchangeData(true), and ShowRequest brings the record back to the controls with filling_ set, so
 * that the change handlers stay quiet. Typing a product marks it for the timer's look-up, leaving
 * the product box refreshes vendor and levels, and leaving the version box fetches a registered
 * serial number. EvaluateNext then decides whether Next is open. shown_product_ and
 * fields_changed_ carry what LeavePage needs to settle the product.
 */
#include "gui/pages/type_of_request_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "core/request/previous_requests.h"
#include "core/request/product_choice.h"
#include "core/vendordb/registrations.h"
#include "gui/dialogs/previous_request_dialog.h"
#include "gui/dialogs/select_product_dialog.h"
#include "gui/dialogs/select_vendor_dialog.h"
#include "gui/ui/page_header.h"
#include "gui/ui/qt_prompter.h"

namespace vl::gui {
namespace {

// Indexed by RequestType.
constexpr std::array<const char*, 5> kRequestTypeLabels = {
    "Problem Report", "\"How To\" Question", "Information Request", "Customer Feedback",
    "Product Registration"};
// Where each request-type button stands: two columns, read down.
constexpr std::array<std::pair<int, int>, 5> kRequestTypePlaces = {
    {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}};

// Refilling does not count as a choice of service level: the page listens to activated, which a
// combo box sends only for the user's own picks.
void FillList(QComboBox* list, const auto& texts) {
  list->clear();
  for (const auto& text : texts)
    list->addItem(FromBytes(text));
}

}  // namespace

// The base class goes first, so the callback sees the box with the new character in it. Arrow keys
// carry no text and control characters are not printable, so neither starts a completion.
void ProductBox::keyPressEvent(QKeyEvent* event) {
  QLineEdit::keyPressEvent(event);
  const QString text = event->text();
  const bool character = text.size() == 1 && text.at(0).isPrint();
  if (character && event->key() != Qt::Key_Backspace && on_character_typed) on_character_typed();
}

TypeOfRequestPage::TypeOfRequestPage(const PageInfo& info, SupportRequest& request,
                                     PageHost& wizard)
    : RequestPage(info, request, wizard) {
  // The timer ticks steadily from EnterPage on and is not restarted by typing. Characters typed
  // 100 and 300 ms after a tick are both covered by the look-up at 500 ms, and a tick with no
  // change since the last look-up does nothing.
  timer_.setInterval(kLookUpMs);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (!product_typed_) return;
    product_typed_ = false;
    LookUpProduct();
  });
}

TypeOfRequestPage::~TypeOfRequestPage() = default;

VendorDatabase& TypeOfRequestPage::Db() {
  if (VendorDatabase* db = database()) return *db;
  if (!closed_db_) closed_db_ = std::make_unique<VendorDatabase>(wizard().prompter());
  return *closed_db_;
}

bool TypeOfRequestPage::CreatePage() {
  const int line = fontMetrics().height();
  product_ = new ProductBox(this);
  product_->setObjectName(QStringLiteral("Product"));
  // The limits on the three boxes also cut texts the page sets itself, not just typed ones.
  product_->setMaxLength(kProductLimit);
  product_->on_character_typed = [this] { CompleteProduct(); };
  select_product_ = new QPushButton(QStringLiteral("Select Product"), this);
  select_product_->setObjectName(QStringLiteral("SelectProduct"));
  version_ = new QLineEdit(this);
  version_->setObjectName(QStringLiteral("Version"));
  version_->setMaxLength(kVersionLimit);
  serial_ = new QLineEdit(this);
  serial_->setObjectName(QStringLiteral("SerialNumber"));
  serial_->setMaxLength(kSerialLimit);
  vendor_ = new QLabel(this);
  vendor_->setObjectName(QStringLiteral("Vendor"));
  vendor_->setFrameShape(QFrame::StyledPanel);
  vendor_->setFrameShadow(QFrame::Sunken);
  vendor_->setBackgroundRole(QPalette::Base);  // a box the page fills in, not a caption
  vendor_->setAutoFillBackground(true);
  vendor_->setMinimumHeight(version_->sizeHint().height());
  vendor_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  select_vendor_ = new QPushButton(QStringLiteral("Select Vendor"), this);
  select_vendor_->setObjectName(QStringLiteral("SelectVendor"));

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(line / 2);
  grid->setVerticalSpacing(line / 3);
  const auto label = [this](const char* text, QWidget* buddy) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setBuddy(buddy);
    return l;
  };
  grid->addWidget(label("Product", product_), 0, 0);
  grid->addWidget(product_, 0, 1, 1, 3);
  grid->addWidget(select_product_, 0, 4);
  grid->addWidget(label("Version", version_), 1, 0);
  grid->addWidget(version_, 1, 1);
  grid->addWidget(label("Serial Number", serial_), 1, 2);
  grid->addWidget(serial_, 1, 3);
  grid->addWidget(label("Vendor", select_vendor_), 2, 0);
  grid->addWidget(vendor_, 2, 1, 1, 3);
  grid->addWidget(select_vendor_, 2, 4);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(3, 3);

  auto* type_box = new QGroupBox(this);
  auto* type_grid = new QGridLayout(type_box);
  auto* type_group = new QButtonGroup(this);
  // The same index picks the caption, the place and, in ExchangeData, the entry of
  // kRequestTypeList, so a new type has to go into each of these tables at the same position.
  for (size_t i = 0; i < types_.size(); ++i) {
    types_[i] = new QRadioButton(QString::fromLatin1(kRequestTypeLabels[i]), type_box);
    types_[i]->setObjectName(QStringLiteral("RequestType%1").arg(i));
    type_group->addButton(types_[i], static_cast<int>(i));
    type_grid->addWidget(types_[i], kRequestTypePlaces[i].first, kRequestTypePlaces[i].second);
  }
  // buttonClicked comes from the user's clicks only; the setChecked in ShowRequest does not reset
  // any answers.
  connect(type_group, &QButtonGroup::buttonClicked, this, [this] { RequestTypeClicked(); });

  priority_ = new QComboBox(this);
  priority_->setObjectName(QStringLiteral("Priority"));
  FillList(priority_, kTypeOfSupportChoices);
  service_level_ = new QComboBox(this);
  service_level_->setObjectName(QStringLiteral("SupportStatus"));
  FillList(service_level_, kDefaultServiceLevels);
  repeat_ = new QCheckBox(QStringLiteral("Repeat Request"), this);
  repeat_->setObjectName(QStringLiteral("RepeatRequest"));
  // The box only displays the record's mark; the page sets it, and the user cannot.
  repeat_->setEnabled(false);
  auto* lists = new QGridLayout;
  lists->setHorizontalSpacing(line / 2);
  lists->addWidget(label("Type of Support", priority_), 0, 0);
  lists->addWidget(priority_, 0, 1);
  lists->addWidget(label("Service Level", service_level_), 1, 0);
  lists->addWidget(service_level_, 1, 1);
  lists->setColumnStretch(1, 1);
  lists->setColumnStretch(2, 1);  // the lists take half the width, enough for their texts

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(line / 2);
  layout->addWidget(new PageHeader(caption(), QString::fromLatin1(info().heading), this));
  layout->addLayout(grid);
  layout->addWidget(type_box);
  layout->addLayout(lists);
  layout->addWidget(repeat_);
  layout->addStretch(1);

  // The text goes to the record at once, but the database look-up is left to the timer. The repeat
  // mark is cleared in that look-up, not here.
  connect(product_, &QLineEdit::textChanged, this, [this] {
    if (filling_) return;
    product_typed_ = true;
    ExchangeData(true);
  });
  connect(version_, &QLineEdit::textChanged, this, [this] {
    if (filling_) return;
    fields_changed_ = true;
    SetRepeatRequest(false);
    EvaluateNext();
  });
  connect(serial_, &QLineEdit::textChanged, this, [this] {
    if (filling_) return;
    SetRepeatRequest(false);
    ExchangeData(true);  // the wizard reads the serial number before the page is left
  });
  connect(service_level_, &QComboBox::activated, this, &TypeOfRequestPage::ServiceLevelChosen);
  connect(select_product_, &QPushButton::clicked, this, &TypeOfRequestPage::OpenSelectProduct);
  connect(select_vendor_, &QPushButton::clicked, this, &TypeOfRequestPage::OpenSelectVendor);
  // This signal covers the whole application, so OnFocusChanged has to sort out the changes that
  // concern this page.
  connect(qApp, &QApplication::focusChanged, this, &TypeOfRequestPage::OnFocusChanged);
  select_vendor_->setEnabled(!request().req.product.empty());
  return true;
}

// Vendor and repeat mark are not copied here; the members that change them write the record
// directly. With no type button checked the stored type stays, and a list without a current item
// (index -1) is stored as 0.
bool TypeOfRequestPage::ExchangeData(bool to_record) {
  if (!to_record) {
    ShowRequest(true);
    return true;
  }
  RequestInfo& q = request().req;
  q.product = ToBytes(product_->text());
  q.version = ToBytes(version_->text());
  q.serial_number = ToBytes(serial_->text());
  for (size_t i = 0; i < types_.size(); ++i)
    if (types_[i]->isChecked()) request().user.request_type = kRequestTypeList[i];
  q.priority = static_cast<int16_t>(std::max(0, priority_->currentIndex()));
  q.support_status_idx = static_cast<int16_t>(std::max(0, service_level_->currentIndex()));
  return true;
}

void TypeOfRequestPage::ShowRequest(bool with_product) {
  const RequestInfo& q = request().req;
  // Without this flag, setting the version box would run its handler, whose ExchangeData(true)
  // would copy the old serial number still in its box over the one in the record about to be
  // shown.
  filling_ = true;
  if (with_product) product_->setText(FromBytes(q.product));
  version_->setText(FromBytes(q.version));
  serial_->setText(FromBytes(q.serial_number));
  vendor_->setText(FromBytes(q.vendor));
  const RequestType type = request().user.request_type;
  // Values the controls cannot show are replaced: an unknown type checks the first button, and a
  // priority of -1 or past the end of the list selects kDefaultPriority. A service level out of
  // range leaves the list as it stands.
  types_[IsKnown(type) ? static_cast<size_t>(StoredNumber(type)) : 0]->setChecked(true);
  priority_->setCurrentIndex(q.priority >= 0 && q.priority < priority_->count() ? q.priority
                                                                                : kDefaultPriority);
  if (q.support_status_idx >= 0 && q.support_status_idx < service_level_->count())
    service_level_->setCurrentIndex(q.support_status_idx);
  repeat_->setChecked(q.repeat_request != 0);
  filling_ = false;
}

// As product_typed_ is not set here, no timer look-up follows; the caller has to run LookUpProduct
// itself, as OpenSelectProduct does.
void TypeOfRequestPage::SetProductText(const std::string& product) {
  filling_ = true;
  product_->setText(FromBytes(product));
  filling_ = false;
}

void TypeOfRequestPage::SetRepeatRequest(bool repeat) {
  request().req.repeat_request = repeat ? 1 : 0;
  repeat_->setChecked(repeat);
}

bool TypeOfRequestPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  // Kept for LeavePage, which hands it to LeaveProductChoice together with the request as it then
  // stands.
  shown_product_ = request().req.product;
  RefreshLevels();
  EvaluateNext();
  product_typed_ = false;
  timer_.start();
  return true;
}

// ProductChoiceComplete judges the record, so the controls are copied into it first.
void TypeOfRequestPage::EvaluateNext() {
  ExchangeData(true);
  wizard().EnableButton(WizardButton::kNext, ProductChoiceComplete(request()));
}

void TypeOfRequestPage::RefreshLevels() {
  std::vector<std::string> shown;
  for (int i = 0; i < service_level_->count(); ++i)
    shown.push_back(ToBytes(service_level_->itemText(i)));
  const std::vector<std::string> levels = RefreshVendorAndLevels(request(), Db(), shown);
  filling_ = true;
  vendor_->setText(FromBytes(request().req.vendor));
  FillList(service_level_, levels);
  // Clearing and refilling the list loses its current item, so the selection is set again from the
  // record.
  service_level_->setCurrentIndex(request().req.support_status_idx);
  filling_ = false;
}

// Order matters: the typed product must be in the record before the look-up, and ShowRequest must
// put the results into the boxes before EvaluateNext, which copies the boxes back and would
// otherwise overwrite them with the old contents. The vl:: is needed because this member hides the
// free function of the same name. "Select Vendor" stays open only for a product that was not
// found.
void TypeOfRequestPage::LookUpProduct() {
  ExchangeData(true);
  fields_changed_ = true;
  const bool found = vl::LookUpProduct(request(), Db());
  select_vendor_->setEnabled(!found);
  ShowRequest(false);  // the product box stays as typed
  SetRepeatRequest(false);
  EvaluateNext();
}

// Offers the rest of a known name as selected text, so that the next typed character replaces it.
// The typed part ends at the selection or, with none (selectionStart is -1), at the cursor. For a
// completed text of length 8 with added_from 3, the last 5 characters are selected. A product
// number of 0 leaves the box alone.
void TypeOfRequestPage::CompleteProduct() {
  const std::string typed = ToBytes(product_->text());
  const ProductCompletion completion = CompleteProductName(
      Db(), typed,
      static_cast<size_t>(product_->selectionStart() >= 0 ? product_->selectionStart()
                                                          : product_->cursorPosition()));
  if (completion.product == 0) return;
  completion_ = completion;
  if (!completion.shown) return;
  product_->setText(FromBytes(completion.text));  // a change like any other: the look-up follows
  product_->setSelection(static_cast<int>(completion.added_from),
                         static_cast<int>(completion.text.size() - completion.added_from));
  completion_shown_ = true;
}

// Each box is handled when the focus leaves it, wherever the focus goes. The vendor dialog is
// opened through a zero timer, so that its modal loop starts after the focus change is done and
// not inside the signal.
void TypeOfRequestPage::OnFocusChanged(QWidget* old_focus, QWidget* new_focus) {
  if (!created() || !isVisible()) return;
  if (old_focus == product_) ProductLeft();
  if (old_focus == version_) VersionLeft();
  // Tabbing on from the serial number to "Select Vendor" opens it: the usual way on is a vendor.
  if (old_focus == serial_ && new_focus == select_vendor_)
    QTimer::singleShot(0, this, &TypeOfRequestPage::OpenSelectVendor);
}

// TakesCompletedName decides from the text now in the box whether the database's spelling replaces
// it. That has to come before RefreshLevels, which works on the record, and the text handler has
// updated the record by then.
void TypeOfRequestPage::ProductLeft() {
  if (completion_shown_) {
    completion_shown_ = false;
    if (TakesCompletedName(completion_, ToBytes(product_->text())))
      product_->setText(FromBytes(completion_.name));  // the database's capitals
  }
  RefreshLevels();
}

// Fills in the serial number registered for this product and version. Without a change to the
// fields it does nothing, so tabbing through keeps the serial number in place, as does a search
// that finds no registration. The record is written directly because filling_ silences the box's
// handler.
void TypeOfRequestPage::VersionLeft() {
  if (!fields_changed_) return;
  Registration registration;
  if (!FindRegistration(Db(), request().req.product, request().req.version, registration)) return;
  request().req.serial_number = registration.serial_number;
  filling_ = true;
  serial_->setText(FromBytes(registration.serial_number));
  filling_ = false;
}

void TypeOfRequestPage::RequestTypeClicked() {
  // Until EvaluateNext copies the buttons, the record still holds the old type; read any later,
  // before would equal the new one. Clicking the type already checked still clears the repeat mark
  // but does not reset the wizard.
  const RequestType before = request().user.request_type;
  ResetTypeAnswers(request());
  SetRepeatRequest(false);
  EvaluateNext();
  if (request().user.request_type != before) wizard().ResetRequest();
}

// The text is stored along with the index because the list is refilled by RefreshLevels, and the
// same index can then stand for another level.
void TypeOfRequestPage::ServiceLevelChosen(int index) {
  request().req.support_status_idx = static_cast<int16_t>(index);
  request().req.support_status = ToBytes(service_level_->itemText(index));
}

void TypeOfRequestPage::OpenSelectProduct() {
  SelectProductDialog dialog(Db(), request().req.product_number, this);
  if (dialog.exec() != QDialog::Accepted) return;
  RequestInfo& q = request().req;
  q.product = dialog.search_text();
  q.version.clear();
  q.serial_number.clear();
  SetProductText(q.product);
  // The emptied version and serial number must be in their boxes before LookUpProduct, which
  // starts by copying the boxes to the record and would bring the old product's values back.
  ShowRequest(false);
  LookUpProduct();
  RefreshLevels();
  version_->setFocus(Qt::OtherFocusReason);
}

void TypeOfRequestPage::OpenSelectVendor() {
  // The call deferred by OnFocusChanged can arrive after the button has been disabled.
  if (!select_vendor_->isEnabled()) return;
  SelectVendorDialog dialog(Db(), wizard().prompter(), request().req.vendor_code, this);
  // An accepted dialog without a vendor number changes nothing, just like a cancelled one.
  if (dialog.exec() != QDialog::Accepted || dialog.vendor_number() == 0) return;
  TakeVendor(request(), Db(), dialog.vendor_number());
  vendor_->setText(FromBytes(request().req.vendor));
  select_vendor_->setEnabled(false);  // a focused button hands the focus on as it goes
  EvaluateNext();
}

// The timer stops first, so no look-up changes the request once leaving has begun. A registration
// that cannot be stored is only logged and does not keep the user here. The second exchange writes
// the controls' values again over the fields they hold, whatever LeaveProductChoice did to those.
bool TypeOfRequestPage::LeavePage() {
  timer_.stop();
  ExchangeData(true);
  if (!LeaveProductChoice(request(), Db(), shown_product_, fields_changed_))
    qWarning("the product registration of \"%s\" could not be stored",
             qUtf8Printable(FromBytes(request().req.product)));
  request().req.support_status = ToBytes(service_level_->currentText());
  ExchangeData(true);
  return true;
}

void TypeOfRequestPage::OpenPreviousRequest() {
  PreviousRequestDialog dialog(request().dirs.data, request().dirs.working_diagnostic_file,
                               wizard().prompter(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  // This command can come before the page has been created; then there are no controls to read,
  // and only the record is filled.
  if (created()) ExchangeData(true);
  if (ReadPreviousRequest(request(), Db(), dialog.chosen_path(), large_fonts()) !=
      ReopenResult::kOpened) {
    wizard().prompter().Info(kUnableToCreateRecord);
    return;
  }
  // The reopened product is the one this page stands on now: leaving must not take it for a
  // change of product, which would drop every answer just read and the diagnostics to reuse.
  shown_product_ = request().req.product;
  fields_changed_ = false;
  if (created()) {
    // A vendor the database no longer knows keeps the name and address the package gave it.
    const std::string vendor = request().req.vendor, email = request().req.email;
    // The levels are refilled before ShowRequest, which selects the service level by its index in
    // the new list and also brings back the vendor name restored below.
    RefreshLevels();
    if (request().req.vendor.empty()) {
      request().req.vendor = vendor;
      request().req.email = email;
    }
    ShowRequest(true);
    select_vendor_->setEnabled(false);
  }
  // The wizard moves on by itself when the reopened request has all this page asks for; otherwise
  // the user stays here to complete it.
  if (ProductChoiceComplete(request())) wizard().Next();
}

void TypeOfRequestPage::Command(PageCommand command, int) {
  if (command == PageCommand::kOpenPreviousRequest) {
    OpenPreviousRequest();
    return;
  }
  // Without controls only the clearing of the record makes sense; the focus command is dropped.
  if (!created()) {
    if (command == PageCommand::kClearProduct) ClearProduct(request());
    return;
  }
  switch (command) {
    case PageCommand::kClearProduct:
      ClearProduct(request());
      // With the handlers active, emptying the product box would copy the version and serial
      // number still on show back into the record just cleared.
      filling_ = true;
      // The cast gives the braced list a single element type, without which the loop would not
      // compile.
      for (QLineEdit* box : {static_cast<QLineEdit*>(product_), version_, serial_})
        box->clear();
      vendor_->clear();
      filling_ = false;
      break;
    case PageCommand::kFocusSerialNumber:
      serial_->setFocus(Qt::OtherFocusReason);
      break;
    default:
      break;
  }
}

}  // namespace vl::gui
