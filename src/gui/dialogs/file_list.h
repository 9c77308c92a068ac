// The lists of files the dialogs show in columns ("Open a Previous Request", "Select Previously
// Collected Diagnostic File"): one line per file in the order given, the whole line selected, the
// last column taking the room that is left; OK, Cancel and Help under them.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>

namespace vl::gui {

QTreeWidget* MakeFileList(QWidget* parent, const QString& object_name, const QStringList& headings);
// OK (the default), Cancel and Help for a dialog that chooses from such a list: OK and Cancel end
// it, Help opens `help_context`. `ok` receives the OK button.
QDialogButtonBox* MakeChoiceButtons(QDialog* dialog, int help_context, QPushButton*& ok);
// Every column but the last as wide as its contents, and at least `min_width`, with a margin of
// `margin`.
void FitFileListColumns(QTreeWidget* list, int min_width, int margin);

}  // namespace vl::gui
