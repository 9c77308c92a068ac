// "Select Previously Collected Diagnostic File": the diagnostic files of earlier problem reports
// and registrations that a request may carry instead of a new collection, newest first, with the
// date they were collected, their confirmation number and their description. OK (or a double
// click) answers the chosen file.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "core/collection/prior_files.h"

namespace vl::gui {

class PriorFileDialog : public QDialog {
  Q_OBJECT

 public:
  // The topic of the System Diagnostic page, which explains the choice.
  static constexpr int kHelpContext = 11;

  // The usable files of `data_directory`, without the working DiagnosticFile `working_file`.
  PriorFileDialog(const std::string& data_directory, const std::string& working_file,
                  QWidget* parent = nullptr);

  // Once the dialog ended with OK: the file's full path, and its description as the System
  // Diagnostic page shows it (confirmation, a tab, description).
  const std::string& chosen_path() const { return chosen_path_; }
  const std::string& chosen_description() const { return chosen_description_; }
  QTreeWidget* list() const { return list_; }

 public slots:
  void accept() override;

 private:
  std::vector<PriorFile> files_;  // each line's item number indexes this
  QTreeWidget* list_;
  QPushButton* ok_;
  std::string chosen_path_;
  std::string chosen_description_;
};

}  // namespace vl::gui
