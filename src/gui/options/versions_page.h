// "Versions": the program and its companion files with the version and the size of each. A
// double-click (or Enter) on the program's row shows its version with the build number.
#pragma once

#include <vector>

#include "core/settings/component_versions.h"
#include "gui/options/options_sheet_page.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace vl::gui {

class VersionsPage : public OptionsSheetPage {
  Q_OBJECT

 public:
  explicit VersionsPage(ComponentPlaces places, QWidget* parent = nullptr);

  QTreeWidget* list() const { return list_; }
  const std::vector<ComponentRow>& rows() const { return rows_; }

 protected:
  void Fill() override;

 private:
  void ShowFullVersion(QTreeWidgetItem* item);

  ComponentPlaces places_;
  std::vector<ComponentRow> rows_;
  QTreeWidget* list_;
};

}  // namespace vl::gui
