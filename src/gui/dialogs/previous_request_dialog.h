// "Open a Previous Request": the request packages in the Data directory, newest first, one line
// each with its date, type, confirmation number, status and description in columns the user can
// widen. OK (or a double click) answers the chosen package; Delete (the button or the key)
// removes one after asking; "Remove from &Outbox" takes a waiting one out of the outbox, leaving it
// as a saved request. Reading the list changes nothing of the request in hand.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "core/platform/prompter.h"
#include "core/request/previous_requests.h"

namespace vl::gui {

class PreviousRequestDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContext = 58;

  // The packages of `data_directory`, without the working DiagnosticFile `working_file`.
  PreviousRequestDialog(const std::string& data_directory, const std::string& working_file,
                        Prompter& prompter, QWidget* parent = nullptr);

  // The package chosen, once the dialog ended with OK.
  const std::string& chosen_name() const { return chosen_name_; }
  const std::string& chosen_path() const { return chosen_path_; }
  QTreeWidget* list() const { return list_; }

 public slots:
  void accept() override;

 private:
  // The package of the selected line, or nullptr.
  const PreviousRequest* Selected() const;
  void Choose();
  void DeleteSelected();
  void RemoveSelectedFromOutbox();
  // The buttons as the selected line allows.
  void EnableForSelection();
  void SelectFirst();

  Prompter& prompter_;
  std::vector<PreviousRequest> packages_;  // each line's item number indexes this
  QTreeWidget* list_;
  QPushButton* ok_;
  QPushButton* delete_;
  QPushButton* remove_waiting_;
  std::string data_directory_;
  std::string chosen_name_;
  std::string chosen_path_;
};

}  // namespace vl::gui
