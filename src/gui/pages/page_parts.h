// Controls the request's own pages share: the multi-line boxes and their labels.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QString>
#include <string_view>

namespace vl::gui {

// A box for several lines of text: Enter starts a new line, Tab moves on to the next control.
QPlainTextEdit* MakeTextBox(QWidget* parent, const QString& object_name);
// Shows the record's text (CR LF line breaks) with the caret at its end, where the user goes on
// writing.
void SetBoxText(QPlainTextEdit* box, std::string_view text);
QLabel* MakeBoxLabel(QWidget* parent, const QString& text, QWidget* buddy);
// A paragraph that says what the page is for.
QLabel* MakeExplanation(QWidget* parent, const QString& text);

}  // namespace vl::gui
