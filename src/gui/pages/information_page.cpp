#include "gui/pages/information_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "core/request/request_choices.h"
#include "core/request/type_answers.h"
#include "gui/pages/page_parts.h"
#include "gui/ui/page_header.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

constexpr int kTopicRows = kInformationTopicCount / 2;  // the first five down the left column

}  // namespace

InformationPage::InformationPage(const PageInfo& info, SupportRequest& request, PageHost& wizard)
    : RequestPage(info, request, wizard) {}

bool InformationPage::CreatePage() {
  const int line = fontMetrics().height();
  auto* group = new QGroupBox(this);
  auto* grid = new QGridLayout(group);
  grid->setHorizontalSpacing(line);
  grid->setVerticalSpacing(line / 4);
  auto* boxes = new QButtonGroup(this);
  boxes->setExclusive(false);
  for (int i = 0; i < kInformationTopicCount; ++i) {
    auto* box = new QCheckBox(FromBytes(kInformationTopics[static_cast<size_t>(i)]), group);
    box->setObjectName(QStringLiteral("Topic%1").arg(i));
    boxes->addButton(box, i);
    grid->addWidget(box, i % kTopicRows, i / kTopicRows);
    topics_[static_cast<size_t>(i)] = box;
  }
  connect(boxes, &QButtonGroup::buttonClicked, this, &InformationPage::TopicClicked);

  comments_ = MakeTextBox(this, QStringLiteral("Comments"));
  connect(comments_, &QPlainTextEdit::textChanged, this, [this] {
    if (!filling_) EvaluateNext();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(line / 2);
  layout->addWidget(new PageHeader(QStringLiteral("PRODUCT INFORMATION REQUEST"),
                                   QString::fromLatin1(info().heading), this));
  layout->addWidget(MakeExplanation(
      this, QStringLiteral("Please use this request to inquire about products and vendor corporate "
                           "information. You can also use this form to request that your name be "
                           "removed from the vendor's mailing list.")));
  layout->addWidget(group);
  layout->addWidget(MakeBoxLabel(this, QStringLiteral("Comments"), comments_));
  layout->addWidget(comments_, 1);
  return true;
}

bool InformationPage::ExchangeData(bool to_record) {
  InformationRequest& info = request().information;
  if (to_record) {
    for (size_t i = 0; i < topics_.size(); ++i)
      info.topics[i] = topics_[i]->isChecked();
    info.description = ToBytesLines(comments_->toPlainText());
    return true;
  }
  filling_ = true;
  for (size_t i = 0; i < topics_.size(); ++i)
    topics_[i]->setChecked(info.topics[i]);
  SetBoxText(comments_, info.description);
  filling_ = false;
  return true;
}

bool InformationPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  EvaluateNext();
  return true;
}

void InformationPage::EvaluateNext() {
  ExchangeData(true);
  wizard().EnableButton(WizardButton::kNext, InformationRequestComplete(request().information));
}

void InformationPage::TopicClicked(QAbstractButton* box) {
  EvaluateNext();
  if (CountTicked(request().information.topics) <= kInformationTopicLimit) return;
  box->setChecked(false);
  wizard().prompter().Info(InformationLimitMessage());
  EvaluateNext();
}

}  // namespace vl::gui
