/*
 * Supplies the tick-box group and the text-box helpers that the request pages build on. TickBoxes
 * enforces its limit on clicks and then tells the page through Clicked, while Read and Show copy
 * the ticks to and from the record.
 */
#include "gui/pages/page_parts.h"

#include <QGridLayout>
#include <QTextCursor>

#include "gui/ui/text.h"

namespace vl::gui {

TickBoxes::TickBoxes(const QString& title, const QString& prefix, int count, int limit,
                     std::string limit_message, Prompter& prompter, QWidget* parent)
    : QGroupBox(title, parent),
      limit_(limit),
      limit_message_(std::move(limit_message)),
      prompter_(prompter) {
  const int line = fontMetrics().height();
  // Rounded up, so an odd count leaves the longer column on the left: 7 boxes give 4 rows. With 10
  // boxes there are 5 rows, and box 7 lands in row 7 % 5 = 2, column 7 / 5 = 1.
  const int rows = (count + 1) / 2;
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(line);
  grid->setVerticalSpacing(line / 4);
  for (int i = 0; i < count; ++i) {
    auto* box = new QCheckBox(this);
    box->setObjectName(prefix + QString::number(i));
    // Left-aligned at their own width: a click beside a short label is not a tick.
    grid->addWidget(box, i % rows, i / rows, Qt::AlignLeft);
    // The clicked signal, unlike toggled, is not sent by setChecked, so neither Show nor the
    // undoing of a tick comes back into BoxClicked.
    connect(box, &QCheckBox::clicked, this, [this, box] { BoxClicked(box); });
    boxes_.push_back(box);
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
}

// Stops at the shorter of the two, so entries beyond the boxes keep their values.
void TickBoxes::Read(std::span<bool> ticked) const {
  for (size_t i = 0; i < boxes_.size() && i < ticked.size(); ++i)
    ticked[i] = boxes_[i]->isChecked();
}

void TickBoxes::Show(std::span<const bool> ticked) {
  for (size_t i = 0; i < boxes_.size() && i < ticked.size(); ++i)
    boxes_[i]->setChecked(ticked[i]);
}

void TickBoxes::BoxClicked(QCheckBox* box) {
  // The new tick is already included in this count: with a limit of 6, a seventh tick counts 7 and
  // is taken back.
  int count = 0;
  for (const QCheckBox* b : boxes_)
    count += b->isChecked() ? 1 : 0;
  if (count > limit_) {
    box->setChecked(false);
    prompter_.Info(limit_message_);
  }
  emit Clicked();
}

QPlainTextEdit* MakeTextBox(QWidget* parent, const QString& object_name) {
  auto* box = new QPlainTextEdit(parent);
  box->setObjectName(object_name);
  box->setTabChangesFocus(true);
  box->setMinimumHeight(box->fontMetrics().height() * 4);
  return box;
}

void SetBoxText(QPlainTextEdit* box, std::string_view text) {
  const QString shown = FromBytesLines(text);
  // Equal text is not set again, which would fire textChanged and clear the undo history.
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
