#include "gui/dialogs/file_list.h"

#include <QHeaderView>

namespace vl::gui {

QTreeWidget* MakeFileList(QWidget* parent, const QString& object_name,
                          const QStringList& headings) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(object_name);
  list->setColumnCount(static_cast<int>(headings.size()));
  list->setHeaderLabels(headings);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSortingEnabled(false);  // the lines keep their order, newest first
  list->header()->setSectionsMovable(false);
  list->header()->setStretchLastSection(true);
  return list;
}

void FitFileListColumns(QTreeWidget* list, int min_width, int margin) {
  for (int column = 0; column + 1 < list->columnCount(); ++column) {
    list->resizeColumnToContents(column);
    list->setColumnWidth(column, std::max(list->columnWidth(column), min_width) + margin);
  }
}

}  // namespace vl::gui
