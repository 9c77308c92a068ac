/*
 * Builds the parts that dialogs choosing from a file list share: the list, the button row and the
 * column widths. A dialog makes the list, puts its own lines in and then has the columns fitted,
 * since fitting measures the lines present at that moment. The buttons end the dialog through its
 * virtual accept and reject, so overrides of these are reached too.
 */
#include "gui/dialogs/file_list.h"

#include <QHeaderView>

#include "gui/ui/help_window.h"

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

QDialogButtonBox* MakeChoiceButtons(QDialog* dialog, int help_context, QPushButton*& ok) {
  auto* buttons = new QDialogButtonBox(dialog);
  ok = buttons->addButton(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("OkButton"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
  help->setObjectName(QStringLiteral("HelpButton"));
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(help, &QPushButton::clicked, dialog,
                   [help_context] { HelpWindow::ShowTopic(help_context); });
  return buttons;
}

void FitFileListColumns(QTreeWidget* list, int min_width, int margin) {
  for (int column = 0; column + 1 < list->columnCount(); ++column) {
    list->resizeColumnToContents(column);
    // The margin comes on top of the minimum: with a minimum of 60 and a margin of 10, contents 45
    // wide give 70 and contents 90 wide give 100.
    list->setColumnWidth(column, std::max(list->columnWidth(column), min_width) + margin);
  }
}

}  // namespace vl::gui
