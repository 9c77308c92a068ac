/*
 * Lets the user choose between a new, a prior and no diagnostic file, and writes the choice to
 * request().collect at each click instead of when the page is left. Loading runs through
 * ExchangeData(false), which settles the stored choice, checks its button and refreshes the texts.
 * A click goes to Choose or, for a prior file, to SelectPrior, whose dialog can be cancelled;
 * previous_choice_ holds what to fall back on then. ShowChoice and ShowPriorDescription read the
 * request, not the buttons, so the request must be updated before either is called.
 */
#include "gui/pages/system_diagnostic_page.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "core/collection/collector_run.h"
#include "core/collection/prior_files.h"
#include "core/platform/paths.h"
#include "gui/dialogs/prior_file_dialog.h"
#include "gui/pages/page_parts.h"
#include "gui/ui/page_header.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

struct ChoiceInfo {
  const char* text;
  const char* name;
};
// By DataType. Their Alt letters leave C, O and N to the wizard's Cancel, Options and Next.
constexpr std::array<ChoiceInfo, 3> kChoices = {{
    {"Co&llect New Diagnostic File", "CollectNew"},
    {"&Select Prior Diagnostic File", "SelectPrior"},
    {"O&mit Diagnostic File", "Omit"},
}};

// The stored number serves as the index into kChoices and choices_ and as the button id, so the
// three must keep the same order. A negative number would become a huge size_t and fail the range
// check in choice().
size_t IndexOf(DataType type) {
  return static_cast<size_t>(StoredNumber(type));
}

}  // namespace

SystemDiagnosticPage::SystemDiagnosticPage(const PageInfo& info, SupportRequest& request,
                                           PageHost& wizard)
    : RequestPage(info, request, wizard) {}

// Null for a type outside the three, and for each type until CreatePage has filled the array. The
// members that use the result do not test it, so they need a created page and a known type.
QRadioButton* SystemDiagnosticPage::choice(DataType data_type) const {
  return IndexOf(data_type) < choices_.size() ? choices_[IndexOf(data_type)] : nullptr;
}

bool SystemDiagnosticPage::CreatePage() {
  const int line = fontMetrics().height();
  explanation_ = MakeExplanation(this, {});
  explanation_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // Room for the longest of its texts, so that the buttons below stay where they are.
  explanation_->setMinimumHeight(line * 9);

  auto* group = new QButtonGroup(this);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(line / 3);
  for (size_t i = 0; i < kChoices.size(); ++i) {
    auto* button = new QRadioButton(QString::fromLatin1(kChoices[i].text), this);
    button->setObjectName(QString::fromLatin1(kChoices[i].name));
    group->addButton(button, static_cast<int>(i));
    buttons->addWidget(button);
    choices_[i] = button;
  }
  // Clicks only: a button set by the page itself changes nothing.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) {
    // The id is the stored number given to addButton. The prior file goes its own way because that
    // choice stands only once a file is picked. Clicking a button that is already checked also
    // arrives here, so the list can be reopened to pick another file.
    const auto type = FromStoredNumber<DataType>(static_cast<int16_t>(id));
    if (type == DataType::kPrevious)
      SelectPrior();
    else
      Choose(type);
  });

  warning_icon_ = new QLabel(this);
  warning_icon_->setObjectName(QStringLiteral("WarningIcon"));
  const int icon = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  warning_icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(icon));
  warning_icon_->setAccessibleName(QStringLiteral("Warning"));
  QSizePolicy keep = warning_icon_->sizePolicy();
  // The hidden icon keeps its place in the row; otherwise the explanation would widen and wrap
  // anew whenever the warning comes or goes.
  keep.setRetainSizeWhenHidden(true);
  warning_icon_->setSizePolicy(keep);

  prior_label_ = new QLabel(QStringLiteral("Prior Diagnostic File:"), this);
  prior_label_->setObjectName(QStringLiteral("PriorFileLabel"));
  prior_file_ = new QLabel(this);
  prior_file_->setObjectName(QStringLiteral("PriorFile"));
  // The description is data, and a QLabel left to itself would render text that looks like markup.
  prior_file_->setTextFormat(Qt::PlainText);
  QFont normal = prior_file_->font();
  normal.setBold(false);
  prior_file_->setFont(normal);

  auto* text_row = new QHBoxLayout;
  text_row->setSpacing(line);
  text_row->addWidget(explanation_, 1);
  text_row->addWidget(warning_icon_, 0, Qt::AlignTop);

  auto* prior_row = new QHBoxLayout;
  prior_row->setSpacing(line / 2);
  prior_row->addWidget(prior_label_);
  prior_row->addWidget(prior_file_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(line / 2);
  layout->addWidget(new PageHeader(QStringLiteral("SYSTEM DIAGNOSTIC"),
                                   QString::fromLatin1(info().heading), this));
  layout->addLayout(text_row);
  layout->addSpacing(line / 2);
  layout->addLayout(buttons);
  layout->addSpacing(line / 2);
  layout->addLayout(prior_row);
  layout->addStretch(1);
  return true;
}

bool SystemDiagnosticPage::ExchangeData(bool to_record) {
  if (to_record) return true;  // every click writes the request at once
  CollectSettings& c = request().collect;
  // The settled type can differ from the stored one, so it is written back before anything is
  // shown; the record and the checked button then agree.
  const DiagnosticChoice settled = SettleDiagnosticChoice(request());
  c.data_type = settled.data_type;
  choice(DataType::kPrevious)->setEnabled(settled.prior_choosable);
  // The choice the user returns to from the list is the one shown now.
  previous_choice_ = c.data_type;
  choice(c.data_type)->setChecked(true);
  ShowPriorDescription();
  ShowChoice();
  return true;
}

bool SystemDiagnosticPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  wizard().EnableButton(WizardButton::kNext, true);
  return true;
}

// Also the way back from a cancelled dialog. The prior file's name and description stay in the
// request, and its label is only greyed, not emptied.
void SystemDiagnosticPage::Choose(DataType data_type) {
  request().collect.data_type = data_type;
  previous_choice_ = data_type;
  choice(data_type)->setChecked(true);
  ShowChoice();
}

void SystemDiagnosticPage::SelectPrior() {
  CollectSettings& c = request().collect;
  // The request switches before the dialog opens, so the page behind it already shows the
  // prior-file text. On cancel, a previous kCollect is restored through Choose; if a prior file
  // was the choice before, nothing needs undoing and the earlier file stands.
  c.data_type = DataType::kPrevious;
  choice(DataType::kPrevious)->setChecked(true);
  ShowChoice();
  PriorFileDialog dialog(request().dirs.data, request().dirs.working_diagnostic_file, this);
  if (dialog.exec() == QDialog::Accepted) {
    c.prev_collect_descr = dialog.chosen_description();
    c.prev_collect_filename = dialog.chosen_path();
    ShowPriorDescription();
    previous_choice_ = DataType::kPrevious;
    return;
  }
  if (previous_choice_ != DataType::kPrevious) Choose(previous_choice_);
}

void SystemDiagnosticPage::ShowPriorDescription() {
  const CollectSettings& c = request().collect;
  if (c.data_type != DataType::kPrevious) {
    prior_file_->clear();
    return;
  }
  QString text = FromBytes(c.prev_collect_descr);
  text.replace(QLatin1Char('\t'), QStringLiteral("   "));
  prior_file_->setText(text);
}

void SystemDiagnosticPage::ShowChoice() {
  const DataType type = request().collect.data_type;
  std::string_view text = kCollectNewText;
  // Declared out here because text is only a view: the joined string must live until setText has
  // read it.
  std::string omit;
  if (type == DataType::kPrevious) {
    text = kPriorFileText;
  } else if (type == DataType::kNone) {
    omit = request().user.request_type == RequestType::kRegistration
               ? std::string(kOmitAdvice)
               : std::string(kOmitWarning) + std::string(kOmitAdvice);
    text = omit;
  }
  explanation_->setText(FromBytesLines(text));
  warning_icon_->setVisible(type == DataType::kNone);
  prior_label_->setEnabled(type == DataType::kPrevious);
  prior_file_->setEnabled(type == DataType::kPrevious);
}

void SystemDiagnosticPage::ShowCollecting() {
  explanation_->setText(FromBytesLines(kCollectingText));
  warning_icon_->setVisible(false);
  // setText only schedules a paint for the event loop. repaint draws at once, so the text appears
  // even if the caller goes straight on to long work.
  explanation_->repaint();
}

}  // namespace vl::gui
