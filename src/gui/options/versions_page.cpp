#include "gui/options/versions_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/ui/keyboard.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

// These follow the order of the header labels and of the texts given to each item; all three must
// change together.
constexpr int kVersionColumn = 1;
constexpr int kSizeColumn = 2;

}  // namespace

VersionsPage::VersionsPage(ComponentPlaces places, QWidget* parent)
    : OptionsSheetPage(OptionsPage::kVersions, QStringLiteral("Versions"), kHelpVersions, parent),
      places_(std::move(places)),
      list_(new QTreeWidget(this)) {
  setObjectName(QStringLiteral("VersionsPage"));
  const int line = fontMetrics().height();
  list_->setObjectName(QStringLiteral("VersionsList"));
  list_->setHeaderLabels(
      {QStringLiteral("File"), QStringLiteral("Version"), QStringLiteral("Size")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(kVersionColumn, QHeaderView::ResizeToContents);
  list_->header()->setSectionResizeMode(kSizeColumn, QHeaderView::ResizeToContents);
  // itemActivated: a double-click, or Enter from the keyboard.
  OnActivate(list_, [this] {
    if (QTreeWidgetItem* item = list_->currentItem()) ShowFullVersion(item);
  });

  auto* label = new QLabel(QStringLiteral("Installed &components:"), this);
  label->setBuddy(list_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->addWidget(label);
  layout->addWidget(list_, 1);
}

void VersionsPage::Fill() {
  // Kept after filling because ShowFullVersion needs the first row's note.
  rows_ = ListComponents(places_);
  list_->clear();
  for (const ComponentRow& row : rows_) {
    // Passing the list as parent appends the item and gives the list ownership of it.
    auto* item = new QTreeWidgetItem(
        list_, {FromBytes(row.label), FromBytes(row.version), FromBytes(row.size)});
    item->setToolTip(0, FromPath(row.path));
    item->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
  }
  // Gives keyboard users a starting row, so that Enter works at once; an empty list has none to
  // select.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
}

// Changes only the text on screen, not rows_, so activating the row again gives the same result. A
// first row without a note is left as it is.
void VersionsPage::ShowFullVersion(QTreeWidgetItem* item) {
  // Only the program's own row, the first, has the build number to show.
  if (!item || list_->indexOfTopLevelItem(item) != 0 || rows_.empty() || !rows_.front().note)
    return;
  item->setText(kVersionColumn, FromBytes(FullVersionText(*rows_.front().note)));
}

}  // namespace vl::gui
