// "Success": the outcome of a transmission that worked. Four blocks, from the top: the
// confirmation number the request was given (shown after a send, hidden after a reply check), the
// note that an update came (only when one did), the note that an update was refused or could not
// be checked (only then), and the replies that came in during the run — the
// reply shown with its vendor and its folder, "< &Prev" and "&Next >" to step through them,
// "&Open Reply" to open the reply list on the one shown, and a print button for the Replies
// Received Report of them all. Alt+N and Alt+O are also the wizard's Finish and Options: Qt moves
// the focus between the two at each press, and Space presses the one that has it.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "core/replies/reply_record.h"
#include "gui/pages/request_page.h"
#include "gui/print/report_print.h"

namespace vl::gui {

inline constexpr std::string_view kSentText =
    "Your request was sent successfully. The following confirmation number has been assigned to "
    "your request. Please use this number when you inquire about the request.";
inline constexpr std::string_view kUpdateReceivedText =
    "An update has been received. It will automatically go into effect the next time you start "
    "Vendlink.";
inline constexpr std::string_view kReplyReceivedText =
    "You have received a reply to an earlier request.";
inline constexpr std::string_view kNoRepliesText = "There were no replies received.";

class SuccessPage : public RequestPage {
  Q_OBJECT

 public:
  SuccessPage(const PageInfo& info, SupportRequest& request, PageHost& wizard);

  // What the run gave, once the page is shown. An empty confirmation number hides its block.
  void ShowConfirmation(const std::string& number);
  void ShowUpdateReceived(bool received);
  // An empty notice hides its block.
  void ShowUpdateNotice(const std::string& notice);
  // What the run sent from the outbox, and what still waits there; hidden when empty.
  void ShowOutboxNotice(const std::string& notice);
  // The replies taken in during the run, in order of arrival; shows the first.
  void ShowReplies(std::vector<ReplyRecord> replies);

  void Prev();
  void Next();
  // "Open Replies" on every reply, newest first, with the reply shown selected.
  void OpenReply();
  // The Replies Received Report of the run's replies.
  void Print();

  bool EnterPage() override;

  // The reply shown, from 0; −1 with none.
  int current() const { return current_; }
  const std::vector<ReplyRecord>& replies() const { return replies_; }
  // Stands in for the print dialog (tests, screenshots).
  void set_printer_chooser(PrinterChooser choose) { choose_printer_ = std::move(choose); }

 protected:
  bool CreatePage() override;

 private:
  void ShowCurrent();

  std::string confirmation_number_;
  bool update_received_ = false;
  std::string update_notice_;
  std::vector<ReplyRecord> replies_;
  int current_ = -1;
  QWidget* confirmation_block_ = nullptr;
  QLineEdit* confirmation_ = nullptr;
  QWidget* update_block_ = nullptr;
  QWidget* notice_block_ = nullptr;
  QLabel* outbox_ = nullptr;
  QWidget* outbox_block_ = nullptr;
  std::string outbox_notice_;
  QLabel* notice_ = nullptr;
  QLabel* reply_line_ = nullptr;
  QWidget* reply_details_ = nullptr;
  QLabel* vendor_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QLabel* counter_ = nullptr;
  QPushButton* prev_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* print_ = nullptr;
  PrinterChooser choose_printer_;
};

}  // namespace vl::gui
