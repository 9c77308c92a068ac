/*
 * Keeps a questionnaire and the request's RegistrationRequest in step. The kLists table ties each
 * combo box to its record field by a pointer to member, so building, reading and filling are loops
 * over one index. An edit by the user goes to the record at once through the signal handlers,
 * while ExchangeData moves the whole page in either direction. Both paths share filling_, which
 * silences the handlers while the page sets its own controls.
 */
#include "gui/pages/registration_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <span>

#include "core/request/request_choices.h"
#include "gui/pages/page_parts.h"
#include "gui/ui/page_header.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

// One row of the questionnaire. The record stores the position of the chosen answer, not its text,
// so reordering the answers changes what a stored number means.
struct ListInfo {
  const char* name;  // object name and request-file key
  const char* label;
  // nullptr when the normal label serves both layouts.
  const char* small_label;  // in the large-font layout, where the box is narrower
  int16_t RegistrationRequest::*field;
  // A view only: the answer array must outlive the table.
  std::span<const std::string_view> answers;
};

// The position here is also the grid row and the index into lists_, so the size must match that
// array in the header.
const std::array<ListInfo, 5> kLists = {{
    {"TypeofBusiness", "Type of Business", nullptr, &RegistrationRequest::type_of_business,
     kTypeofBusinessAnswers},
    {"YourOccupation", "Your Occupation", nullptr, &RegistrationRequest::your_occupation,
     kYourOccupationAnswers},
    {"PCsSupported", "Number of PC's at this location", nullptr,
     &RegistrationRequest::pcs_supported, kPCsSupportedAnswers},
    {"WhereHeard", "Where did you hear about our product?", nullptr,
     &RegistrationRequest::where_heard, kWhereHeardAnswers},
    {"WherePurchased", "Where did you\npurchase our product?", "Where did you\nbuy our product?",
     &RegistrationRequest::where_purchased, kWherePurchasedAnswers},
}};

void SetFlag(int16_t& flag, bool on) {
  flag = on ? 1 : 0;
}

}  // namespace

RegistrationPage::RegistrationPage(const PageInfo& info, SupportRequest& request, PageHost& wizard)
    : RequestPage(info, request, wizard) {}

bool RegistrationPage::CreatePage() {
  const int line = fontMetrics().height();
  // The wizard page's layout number tells which font size the page is built for.
  const bool small = layout_id() == info().large_id;
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(line / 2);
  grid->setVerticalSpacing(line / 4);
  for (size_t i = 0; i < kLists.size(); ++i) {
    // Within the loop this name hides the page's info(); the heading further down uses the page's
    // own again.
    const ListInfo& info = kLists[i];
    auto* list = new QComboBox(this);
    list->setObjectName(QString::fromLatin1(info.name));
    for (std::string_view answer : info.answers)
      list->addItem(FromBytes(answer));
    // In the large-font layout "WherePurchased" takes its shorter "buy" wording, while
    // "YourOccupation" has no small label and keeps its normal one.
    const char* text = small && info.small_label ? info.small_label : info.label;
    auto* label = MakeBoxLabel(this, QString::fromLatin1(text), list);
    grid->addWidget(label, static_cast<int>(i), 0);
    grid->addWidget(list, static_cast<int>(i), 1);
    // Connected after the answers are added: the first item moves an empty combo box from index -1
    // to 0, and that signal would otherwise write 0 over the record's answer. The index check
    // drops -1, which means no selection.
    connect(list, &QComboBox::currentIndexChanged, this, [this, field = info.field](int index) {
      if (!filling_ && index >= 0) request().registration.*field = static_cast<int16_t>(index);
    });
    lists_[i] = list;
  }
  grid->setColumnStretch(1, 1);

  multi_user_ = new QCheckBox(QStringLiteral("Are you interested in a multi-user license?"), this);
  multi_user_->setObjectName(QStringLiteral("MultiUser"));
  reseller_ = new QCheckBox(QStringLiteral("Are you interested in reseller information?"), this);
  reseller_->setObjectName(QStringLiteral("ResellerInfo"));
  include_diags_ =
      new QCheckBox(QStringLiteral("Include System Diagnostic File with Registration"), this);
  include_diags_->setObjectName(QStringLiteral("IncludeDiags"));
  // The wizard reads these when Next is pressed, before the page is left.
  connect(multi_user_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) SetFlag(request().registration.multi_user, on);
  });
  connect(reseller_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) SetFlag(request().registration.reseller_info, on);
  });
  connect(include_diags_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) SetFlag(request().registration.include_diags, on);
  });

  comment_ = MakeTextBox(this, QStringLiteral("Comment"));
  connect(comment_, &QPlainTextEdit::textChanged, this, [this] {
    // Each edit converts the whole text again, so the record holds the full comment at any moment.
    if (!filling_) request().registration.comment = ToBytesLines(comment_->toPlainText());
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(line / 2);
  layout->addWidget(new PageHeader(QStringLiteral("PRODUCT REGISTRATION"),
                                   QString::fromLatin1(info().heading), this));
  layout->addLayout(grid);
  layout->addWidget(multi_user_);
  layout->addWidget(reseller_);
  layout->addWidget(MakeBoxLabel(this, QStringLiteral("Comments"), comment_));
  layout->addWidget(comment_, 1);
  layout->addWidget(include_diags_);
  // Tab goes down the page as it is read: the comments before the box below them.
  setTabOrder(comment_, include_diags_);
  return true;
}

bool RegistrationPage::ExchangeData(bool to_record) {
  RegistrationRequest& g = request().registration;
  if (to_record) {
    // A list without a selection reports -1, which is stored as 0, the first answer.
    for (size_t i = 0; i < kLists.size(); ++i)
      g.*kLists[i].field = static_cast<int16_t>(std::max(0, lists_[i]->currentIndex()));
    SetFlag(g.multi_user, multi_user_->isChecked());
    SetFlag(g.reseller_info, reseller_->isChecked());
    SetFlag(g.include_diags, include_diags_->isChecked());
    g.comment = ToBytesLines(comment_->toPlainText());
    return true;
  }
  // Setting the controls raises their change signals at once. Without the flag, merely showing a
  // record could alter it, for instance by replacing an answer number that is out of range.
  filling_ = true;
  for (size_t i = 0; i < kLists.size(); ++i) {
    const int index = g.*kLists[i].field;
    // A number outside the list shows the first answer: with six answers, a stored 9 or -1 selects
    // row 0. The record keeps its number until the user changes the list or the page is read back.
    lists_[i]->setCurrentIndex(index >= 0 && index < lists_[i]->count() ? index : 0);
  }
  // Any value other than 0 ticks a box, but reading the page back stores 1.
  multi_user_->setChecked(g.multi_user != 0);
  reseller_->setChecked(g.reseller_info != 0);
  include_diags_->setChecked(g.include_diags != 0);
  SetBoxText(comment_, g.comment);
  filling_ = false;
  return true;
}

bool RegistrationPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  // The button is shared by the pages and may have been left disabled by another one.
  wizard().EnableButton(WizardButton::kNext, true);
  return true;
}

}  // namespace vl::gui
