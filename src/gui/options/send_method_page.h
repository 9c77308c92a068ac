// "Send Method": by modem, over the Internet (HTTPS to the vendor service's host, under a path on
// it), or through a send and a reply directory on a local network. The Internet fields are enabled
// only for the Internet, the LAN fields only for LAN. Browse writes the chosen directory to the
// SettingsFile at once. On OK and Apply the enabled fields are checked (the host: not empty, no
// spaces, no "https://"; the directory: a path; the LAN directories: not the program's own
// directory, not empty, an existing full path); the page then stores [SendMethod].
#pragma once

#include <string>

#include "core/platform/prompter.h"
#include "core/request/support_request.h"
#include "gui/options/options_dialog.h"
#include "gui/options/options_sheet_page.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vl::gui {

class SendMethodPage : public OptionsSheetPage {
  Q_OBJECT

 public:
  SendMethodPage(SupportRequest& request, Prompter& prompter, DirectoryChooser choose_directory,
                 QWidget* parent = nullptr);

  SendMethod method() const { return method_; }
  bool Refuse(Refusal& refusal) override;

 protected:
  void Fill() override;
  std::string Store() override;

 private:
  struct DirectoryRow {
    QLabel* label;
    QLineEdit* field;
    QPushButton* browse;
  };
  static DirectoryRow MakeDirectoryRow(const char* name, const QString& label, QWidget* parent);
  void ChooseModem();
  void ChooseLan();
  void ChooseInternet();
  void EnableLan(bool enabled);
  void EnableInternet(bool enabled);
  void Browse(DirectoryRow& row, const QString& title, std::string_view key);

  SupportRequest& request_;
  Prompter& prompter_;
  DirectoryChooser choose_directory_;
  SendMethod method_ = SendMethod::kModem;
  QRadioButton* modem_ = nullptr;
  QRadioButton* internet_ = nullptr;
  QRadioButton* lan_ = nullptr;
  QWidget* internet_settings_ = nullptr;
  QLineEdit* ip_address_ = nullptr;
  QLineEdit* ftp_dir_ = nullptr;
  DirectoryRow send_{};
  DirectoryRow reply_{};
};

}  // namespace vl::gui
