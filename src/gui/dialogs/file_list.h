// The lists of files the dialogs show in columns ("Open a Previous Request", "Select Previously
// Collected Diagnostic File"): one line per file in the order given, the whole line selected, the
// last column taking the room that is left.
#pragma once

#include <QStringList>
#include <QTreeWidget>

namespace vl::gui {

QTreeWidget* MakeFileList(QWidget* parent, const QString& object_name, const QStringList& headings);
// Every column but the last as wide as its contents, and at least `min_width`, with a margin of
// `margin`.
void FitFileListColumns(QTreeWidget* list, int min_width, int margin);

}  // namespace vl::gui
