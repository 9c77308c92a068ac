/*
 * Carries one free text between a box and the request. The CommentPageText given at construction
 * selects the record field and the wording, so a single class serves both pages. Typing and
 * entering the page both lead to EvaluateNext, which stores the text before it sets Next.
 */
#include "gui/pages/comment_page.h"

#include <QVBoxLayout>

#include "gui/pages/page_parts.h"
#include "gui/ui/page_header.h"
#include "gui/ui/text.h"

namespace vl::gui {

CommentPage::CommentPage(const PageInfo& info, SupportRequest& request, PageHost& wizard,
                         const CommentPageText& text)
    : RequestPage(info, request, wizard), text_(text) {}

bool CommentPage::CreatePage() {
  const int line = fontMetrics().height();
  box_ = MakeTextBox(this, QString::fromLatin1(text_.box_name));
  connect(box_, &QPlainTextEdit::textChanged, this, [this] {
    if (!filling_) EvaluateNext();
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(line / 2);
  layout->addWidget(new PageHeader(QString::fromLatin1(text_.heading),
                                   QString::fromLatin1(info().heading), this));
  layout->addWidget(MakeExplanation(this, QString::fromLatin1(text_.explanation)));
  layout->addSpacing(line / 2);
  layout->addWidget(MakeBoxLabel(this, QString::fromLatin1(text_.label), box_));
  layout->addWidget(box_, 1);
  return true;
}

bool CommentPage::ExchangeData(bool to_record) {
  if (to_record) {
    comment() = ToBytesLines(box_->toPlainText());
  } else {
    // Setting the text fires textChanged; the flag keeps the fill from being taken for typing and
    // stored again.
    filling_ = true;
    SetBoxText(box_, comment());
    filling_ = false;
  }
  return true;
}

bool CommentPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  EvaluateNext();
  return true;
}

// Next is judged from the record, so the box must be stored first. Nothing is trimmed here.
void CommentPage::EvaluateNext() {
  ExchangeData(true);
  wizard().EnableButton(WizardButton::kNext, !comment().empty());
}

}  // namespace vl::gui
