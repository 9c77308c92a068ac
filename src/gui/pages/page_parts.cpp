#include "gui/pages/page_parts.h"

#include <QTextCursor>

#include "gui/ui/text.h"

namespace vl::gui {

QPlainTextEdit* MakeTextBox(QWidget* parent, const QString& object_name) {
  auto* box = new QPlainTextEdit(parent);
  box->setObjectName(object_name);
  box->setTabChangesFocus(true);
  box->setMinimumHeight(box->fontMetrics().height() * 4);
  return box;
}

void SetBoxText(QPlainTextEdit* box, std::string_view text) {
  const QString shown = FromBytesLines(text);
  if (box->toPlainText() != shown) box->setPlainText(shown);
  box->moveCursor(QTextCursor::End);
}

QLabel* MakeBoxLabel(QWidget* parent, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

QLabel* MakeExplanation(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("Explanation"));
  label->setWordWrap(true);
  return label;
}

}  // namespace vl::gui
