// Controls the request's own pages share: the multi-line boxes and their labels, and the groups
// of tick boxes with a limit.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QString>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/prompter.h"

namespace vl::gui {

// Tick boxes in two columns, read down, named `<prefix>0`, `<prefix>1`, ... At most `limit` may be
// ticked: the box that would make one more is unticked again and `limit_message` shown.
class TickBoxes : public QGroupBox {
  Q_OBJECT

 public:
  TickBoxes(const QString& title, const QString& prefix, int count, int limit,
            std::string limit_message, Prompter& prompter, QWidget* parent);

  QCheckBox* box(size_t i) const { return boxes_[i]; }
  size_t count() const { return boxes_.size(); }
  void Read(std::span<bool> ticked) const;
  void Show(std::span<const bool> ticked);

 signals:
  // A box was clicked and the limit is kept.
  void Clicked();

 private:
  void BoxClicked(QCheckBox* box);

  std::vector<QCheckBox*> boxes_;
  int limit_;
  std::string limit_message_;
  Prompter& prompter_;
};

// A box for several lines of text: Enter starts a new line, Tab moves on to the next control.
QPlainTextEdit* MakeTextBox(QWidget* parent, const QString& object_name);
// Shows the record's text (CR LF line breaks) with the caret at its end, where the user goes on
// writing.
void SetBoxText(QPlainTextEdit* box, std::string_view text);
QLabel* MakeBoxLabel(QWidget* parent, const QString& text, QWidget* buddy);
// A paragraph that says what the page is for.
QLabel* MakeExplanation(QWidget* parent, const QString& text);

}  // namespace vl::gui
