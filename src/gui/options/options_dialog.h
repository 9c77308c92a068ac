// The options dialog "Vendlink options": five pages (Collect Options, Modem Options, Send Method,
// Versions, About Vendlink), opened on the page the caller names, with OK, Cancel, Apply and Help.
//
// OK and Apply first ask every page that was shown whether its values can be stored; a page that
// refuses is brought forward with its message and its field focused, and nothing is stored. Then
// every page that was shown stores its values and writes its file. Cancel stores nothing (what a
// page writes at once, as Browse and Save do, stays written). Help opens the shown page's topic.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "core/platform/prompter.h"
#include "core/request/support_request.h"
#include "core/settings/component_versions.h"
#include "gui/options/options_sheet_page.h"

class QPushButton;
class QTabWidget;

namespace vl {
class VendorDatabase;
}

namespace vl::gui {

// Asks for a directory: the dialog's title and where to start; an empty answer when cancelled.
using DirectoryChooser =
    std::function<QString(QWidget* parent, const QString& title, const QString& start)>;

struct OptionsContext {
  SupportRequest& request;
  Prompter& prompter;
  VendorDatabase* database = nullptr;  // the run's database, when it is open
  // Where the Versions page looks; this run's places when not given.
  std::optional<ComponentPlaces> places;
  // Browse on the Send Method page; the desktop's directory dialog when not given.
  DirectoryChooser choose_directory;
};

inline constexpr std::string_view kOptionsTitle = "Vendlink options";

class OptionsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit OptionsDialog(OptionsContext context, QWidget* parent = nullptr);

  // Brings `page` forward, filling it the first time.
  void ShowPage(OptionsPage page);
  OptionsSheetPage* page(OptionsPage which) const;
  OptionsSheetPage* current_page() const;
  QTabWidget* tabs() const { return tabs_; }

  // Checks and stores the pages that were shown; false when one refused or a file could not be
  // written (the user has been told).
  bool ApplyPages();
  // True once the dialog stored the settings (by OK or Apply).
  bool settings_changed() const { return settings_changed_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Help();
  void StepPage(int by);

  OptionsContext context_;
  QTabWidget* tabs_;
  std::array<OptionsSheetPage*, 5> pages_{};
  QPushButton* apply_ = nullptr;
  bool settings_changed_ = false;
};

}  // namespace vl::gui
