/*
 * Edits the user's own details in the request. The table kFields drives the text boxes: it gives
 * the name, label, record member and grid place of each, and its order ties boxes_ to the record.
 * Changes to the contact method, the company and the two tick boxes are written by their own
 * handlers, while the other text boxes go through EvaluateCompleteness, which stores the whole
 * page and sets Next and Back. ExchangeData moves data both ways and raises filling_ while it
 * fills the controls.
 */
#include "gui/pages/personal_info_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QValidator>

#include "core/request/request_choices.h"
#include "gui/ui/page_header.h"
#include "gui/ui/qt_prompter.h"

namespace vl::gui {
namespace {

// The twelve boxes: field, label and place in the page's grid (row, column, columns spanned).
struct FieldInfo {
  const char* name;  // object name and request-file key
  const char* label;
  std::string PersonalInfo::*field;
  int row;
  // Column of the label; the box itself goes one column further right.
  int column;
  int span;
};

// A box at column 1 that spans 3 covers columns 1 to 3, so it reaches the right edge of the second
// box in a two-box row.
constexpr int kWide = 3;
// The boxes are made in this order, which also sets the order of Tab. The index constants below
// count along it and must be changed with it.
const std::array<FieldInfo, 12> kFields = {{
    {"FirstName", "First Name", &PersonalInfo::first_name, 0, 0, 1},
    {"LastName", "Last Name", &PersonalInfo::last_name, 0, 2, 1},
    {"Company", "Company", &PersonalInfo::company, 1, 0, kWide},
    {"Address_1", "Address", &PersonalInfo::address_1, 2, 0, kWide},
    {"Address_2", nullptr, &PersonalInfo::address_2, 3, 0, kWide},
    {"City", "City", &PersonalInfo::city, 4, 0, 1},
    {"State", "State/Province", &PersonalInfo::state, 4, 2, 1},
    {"Country", "Country", &PersonalInfo::country, 5, 0, 1},
    {"ZipCode", "Zip/Postal Code", &PersonalInfo::zip_code, 5, 2, 1},
    {"Phone", "Phone", &PersonalInfo::phone, 6, 0, 1},
    {"Fax", "Fax", &PersonalInfo::fax, 6, 2, 1},
    {"Email", "Email", &PersonalInfo::email, 7, 0, kWide},
}};
constexpr size_t kCompanyBox = 2;
constexpr size_t kZipBox = 8;
constexpr size_t kEmailBox = 11;
// The first row below the table's last, which is 7 for Email.
constexpr int kContactRow = 8;

// Letters become capitals as they are typed; every other character stays.
class CapitalsValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Changes the text in place and accepts anything, even an empty box: "k1a 0b1" becomes "K1A
  // 0B1". One character is replaced by one, so the length and the caret position stay right.
  State validate(QString& input, int&) const override {
    for (QChar& c : input)
      if (c.isLetter()) c = c.toUpper();
    return Acceptable;
  }
};

}  // namespace

PersonalInfoPage::PersonalInfoPage(const PageInfo& info, SupportRequest& request, PageHost& wizard)
    : RequestPage(info, request, wizard) {}

bool PersonalInfoPage::CreatePage() {
  const int line = fontMetrics().height();
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(line / 2);
  grid->setVerticalSpacing(line / 3);
  for (size_t i = 0; i < kFields.size(); ++i) {
    const FieldInfo& info = kFields[i];
    auto* box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(info.name));
    box->setMaxLength(kFieldLimit);
    if (info.label) {
      auto* label = new QLabel(QString::fromLatin1(info.label), this);
      label->setBuddy(box);
      grid->addWidget(label, info.row, info.column);
    } else {
      // The address's second line stands under the first without a label of its own.
      box->setAccessibleName(QStringLiteral("Address, second line"));
    }
    // First Name has its label in column 0 and its box in column 1; Last Name has them in columns
    // 2 and 3.
    grid->addWidget(box, info.row, info.column + 1, 1, info.span);
    if (i != kCompanyBox) {
      // The handler stores the whole page and not just this box. It therefore relies on the
      // contact list and both tick boxes existing by the time a text changes.
      connect(box, &QLineEdit::textChanged, this, [this] {
        if (!filling_) EvaluateCompleteness();
      });
    } else {
      // The company never matters to completeness, but it must not be lost when the wizard
      // goes to the home dialog without leaving this page.
      connect(box, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!filling_) request().user.company = ToBytes(text);
      });
    }
    boxes_[i] = box;
  }
  // The validator is a child of the box and is deleted along with it.
  boxes_[kZipBox]->setValidator(new CapitalsValidator(boxes_[kZipBox]));
  // Only the box columns take up extra width; the label columns keep the width of their text.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);

  contact_ = new QComboBox(this);
  contact_->setObjectName(QStringLiteral("PrefContact"));
  for (std::string_view method : kContactMethods)
    contact_->addItem(FromBytes(method));
  auto* contact_label = new QLabel(QStringLiteral("Preferred Contact Method"), this);
  contact_label->setBuddy(contact_);
  auto* contact_row = new QHBoxLayout;
  contact_row->setSpacing(line / 2);
  contact_row->addWidget(contact_label);
  contact_row->addWidget(contact_);
  contact_row->addStretch(1);
  grid->addLayout(contact_row, kContactRow, 0, 1, 4);
  // Connected after the entries are added, because the first of them fires this signal. The
  // handler would then overwrite the recorded choice with 0 and have EvaluateCompleteness read
  // register_ and consent_, which are still null at that point.
  connect(contact_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (filling_) return;
    request().user.pref_contact = static_cast<int16_t>(index);
    EvaluateCompleteness();
  });

  // The small layout splits the text, as its narrower box needs.
  const bool small = layout_id() == info().large_id;
  register_ = new QCheckBox(
      small ? QStringLiteral("Register me as a") : QStringLiteral("Register me as a Vendlink user"),
      this);
  register_->setObjectName(QStringLiteral("RegisterUser"));
  register_->setAccessibleName(QStringLiteral("Register me as a Vendlink user"));
  auto* register_row = new QHBoxLayout;
  register_row->addWidget(register_);
  if (small) register_row->addWidget(new QLabel(QStringLiteral("Vendlink user"), this));
  register_row->addStretch(1);

  consent_ = new QCheckBox(QString::fromLatin1(kConsentFirstLine), this);
  consent_->setObjectName(QStringLiteral("CanUseInfo"));
  // The box's text goes on in the label below it; a screen reader reads the whole sentence.
  consent_->setAccessibleName(QString::fromLatin1(kConsentFirstLine) + QLatin1Char(' ') +
                              QString::fromLatin1(kConsentSecondLine));
  consent_second_line_ = new QLabel(QString::fromLatin1(kConsentSecondLine), this);
  consent_second_line_->setObjectName(QStringLiteral("ConsentSecondLine"));
  // A plain label reports no clicks, so the page watches its events and lets it act as part of the
  // tick box.
  consent_second_line_->installEventFilter(this);
  // Under the first line's text, past the box's square.
  const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, consent_) +
                     style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, consent_);
  auto* consent_part = new QVBoxLayout;
  consent_part->setSpacing(0);
  consent_part->addWidget(consent_);
  auto* second_row = new QHBoxLayout;
  second_row->addSpacing(indent);
  second_row->addWidget(consent_second_line_);
  second_row->addStretch(1);
  consent_part->addLayout(second_row);
  // These two handlers also run during a fill, without harm: they write back the state just shown,
  // as 0 or 1.
  connect(register_, &QCheckBox::toggled, this,
          [this](bool on) { request().user.register_user = on ? 1 : 0; });
  connect(consent_, &QCheckBox::toggled, this,
          [this](bool on) { request().user.can_use_info = on ? 1 : 0; });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(line / 2);
  layout->addWidget(new PageHeader(caption(), QString::fromLatin1(info().heading), this));
  layout->addLayout(grid);
  layout->addLayout(register_row);
  layout->addLayout(consent_part);
  layout->addStretch(1);
  return true;
}

bool PersonalInfoPage::ExchangeData(bool to_record) {
  PersonalInfo& user = request().user;
  if (to_record) {
    for (size_t i = 0; i < kFields.size(); ++i)
      user.*kFields[i].field = ToBytes(boxes_[i]->text());
    // A list without a current entry reports -1, which is stored as 0, the first method.
    user.pref_contact = static_cast<int16_t>(std::max(0, contact_->currentIndex()));
    user.register_user = register_->isChecked() ? 1 : 0;
    user.can_use_info = consent_->isChecked() ? 1 : 0;
    return true;
  }
  // Without the flag, the first setText would trigger EvaluateCompleteness, which stores every
  // box. Filling First Name would then write the still empty Last Name box over the recorded last
  // name before it had been shown.
  filling_ = true;
  for (size_t i = 0; i < kFields.size(); ++i)
    boxes_[i]->setText(FromBytes(user.*kFields[i].field));
  // A recorded number outside the list is shown as the first method. The record itself changes
  // only with the next store.
  const bool known = user.pref_contact >= 0 && user.pref_contact < contact_->count();
  contact_->setCurrentIndex(known ? user.pref_contact : 0);
  register_->setChecked(user.register_user != 0);
  consent_->setChecked(user.can_use_info != 0);
  filling_ = false;
  return true;
}

bool PersonalInfoPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  // The first showing leaves Next and Back as the wizard set them.
  if (shown_before_) EvaluateCompleteness();
  // Set only once the base class has let the page be entered, so a refused entry does not count as
  // the first showing.
  shown_before_ = true;
  return true;
}

// The check reads the record, so the controls are stored first. Back is tied to completeness as
// well: an incomplete page can be left in neither direction by these buttons.
void PersonalInfoPage::EvaluateCompleteness() {
  ExchangeData(true);
  const bool complete = IsPersonalInfoComplete(request().user);
  wizard().EnableButton(WizardButton::kNext, complete);
  wizard().EnableButton(WizardButton::kBack, complete);
}

// Makes the second line of the consent text behave like the first. The tick changes on release,
// and only if the left button is let go within the label, so dragging off it cancels the click as
// on a real tick box. The toggle runs the handler that updates the record. A handled release
// returns true and goes no further; other events pass to the base class.
bool PersonalInfoPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == consent_second_line_ && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton &&
        consent_second_line_->rect().contains(mouse->position().toPoint())) {
      consent_->setFocus(Qt::MouseFocusReason);
      consent_->toggle();
      return true;
    }
  }
  return RequestPage::eventFilter(watched, event);
}

void PersonalInfoPage::Command(PageCommand command, int) {
  // The boxes do not exist before CreatePage, so an earlier command is ignored. Selecting the
  // whole address lets the user replace it just by typing.
  if (command == PageCommand::kFocusEmail && created()) {
    boxes_[kEmailBox]->setFocus(Qt::OtherFocusReason);
    boxes_[kEmailBox]->selectAll();
  }
}

}  // namespace vl::gui
