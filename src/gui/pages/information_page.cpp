/*
 * Edits the information part of the request: a group of topic tick boxes and a free comment. A
 * click or an edit leads to EvaluateNext, which copies both controls into the record and lets
 * InformationRequestComplete decide on Next. ExchangeData is the one path between controls and
 * record, in both directions.
 */
#include "gui/pages/information_page.h"

#include <QVBoxLayout>

#include "core/request/request_choices.h"
#include "core/request/type_answers.h"
#include "gui/ui/page_header.h"
#include "gui/ui/text.h"

namespace vl::gui {

InformationPage::InformationPage(const PageInfo& info, SupportRequest& request, PageHost& wizard)
    : RequestPage(info, request, wizard) {}

bool InformationPage::CreatePage() {
  const int line = fontMetrics().height();
  topics_ =
      new TickBoxes({}, QStringLiteral("Topic"), kInformationTopicCount, kInformationTopicLimit,
                    InformationLimitMessage(), wizard().prompter(), this);
  // The group makes its boxes without text; box i takes topic i, and the same position is used in
  // info.topics.
  for (size_t i = 0; i < topics_->count(); ++i)
    topics_->box(i)->setText(FromBytes(kInformationTopics[i]));
  // Clicked comes after the group has undone a tick over the limit, so EvaluateNext reads a
  // selection that is already within it.
  connect(topics_, &TickBoxes::Clicked, this, &InformationPage::EvaluateNext);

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
  layout->addWidget(topics_);
  layout->addWidget(MakeBoxLabel(this, QStringLiteral("Comments"), comments_));
  layout->addWidget(comments_, 1);
  return true;
}

bool InformationPage::ExchangeData(bool to_record) {
  InformationRequest& info = request().information;
  if (to_record) {
    topics_->Read(info.topics);
    info.description = ToBytesLines(comments_->toPlainText());
    return true;
  }
  // Only the comment box needs this guard: it reports text set by the program, while the tick
  // boxes report nothing but the user's own clicks.
  filling_ = true;
  topics_->Show(info.topics);
  SetBoxText(comments_, info.description);
  filling_ = false;
  return true;
}

bool InformationPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  EvaluateNext();
  return true;
}

// Both controls are stored before the check, because it looks at the record and not at the screen.
void InformationPage::EvaluateNext() {
  ExchangeData(true);
  wizard().EnableButton(WizardButton::kNext, InformationRequestComplete(request().information));
}

}  // namespace vl::gui
