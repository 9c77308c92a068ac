// The home dialog: the first screen of a run without a direct start, and the screen the wizard
// comes back to when the user goes back to the start or finishes a request. It offers five ways
// to start and answers the chosen one as a StartMode; the list of previous replies opens on top
// of it without closing it. While requests wait in the outbox a sixth choice, "Send Waiting
// Requests (n)", starts a check for replies, which sends them first.
#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <QRadioButton>
#include <array>
#include <string>

#include "core/platform/prompter.h"
#include "core/request/support_request.h"
#include "core/settings/start_mode.h"
#include "gui/dialogs/home_services.h"

namespace vl::gui {

class HomeDialog : public QDialog {
  Q_OBJECT

 public:
  // The choices, with the numbers they have always had.
  enum Choice : int {
    kPersonalInfo = 1003,
    kNewRequest = 1232,
    kCheckForReply = 1235,
    kPreviousRequest = 1052,
    kPreviousReply = 1254,
    kSendWaiting = 1260,
  };

  HomeDialog(SupportRequest& request, HomeServices& services, Prompter& prompter,
             QWidget* parent = nullptr);

  // Opens the dialog, told the StartMode of the run, and answers the StartMode chosen (0, 1, 2
  // or 4), or kStartNone for Quit.
  StartMode Run(StartMode mode);
  // The opening steps of Run without the modal loop: texts, enabling, the default choice.
  void Prepare(StartMode mode);

  QRadioButton* choice(Choice which) const;
  static QString IntroductionText();
  static QString WaitingChoiceText(size_t waiting);

  // The enabling rules, for the Data and Reply directories given.
  static bool HoldsPreviousRequest(const std::string& data_directory,
                                   const std::string& working_file, HomeServices& services);
  static bool HoldsPreviousReply(const std::string& reply_directory);

 public slots:
  void accept() override;  // OK
  void reject() override;  // Quit, Esc and the window's close

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OpenReplyList();

  SupportRequest& request_;
  HomeServices& services_;
  Prompter& prompter_;
  QButtonGroup* group_;
  StartMode answer_ = kStartNewRequest;
  bool open_replies_once_ = false;
};

}  // namespace vl::gui
