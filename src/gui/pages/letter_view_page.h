// "Letter View": the request letter as the vendor will read it, in a read-only fixed-pitch view,
// with the way the request will travel ("Send Method"), "&Print" (the letter as a printed report),
// "&Save" (the request package in the Data directory), "Send &Later" (the package saved and put in
// the outbox, core/request/outbox.h, which the next connection sends first) and "&What Is Sent..."
// (the privacy review
// of everything the package will carry, gui/dialogs/what_is_sent_dialog.h, whose choices every
// package of the request and its letter then follow). The letter is built again each time the
// page is shown, after a save, after the review and when the options change.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/privacy/identifiers.h"
#include "core/request/request_package.h"
#include "gui/pages/request_page.h"
#include "gui/print/report_print.h"

namespace vl::gui {

inline constexpr std::string_view kRequestSavedMessage = "Vendlink file saved!";
inline constexpr std::string_view kSendLaterMessage =
    "The request waits in the outbox. It goes with the next connection: the next request sent, "
    "a check for replies, or \"Send Waiting Requests\" on the first screen.";

class LetterViewPage : public RequestPage {
  Q_OBJECT

 public:
  LetterViewPage(const PageInfo& info, SupportRequest& request, PageHost& wizard);

  bool EnterPage() override;
  void Command(PageCommand command, int value) override;

  // Builds the letter, writes LETTERVW.RP_ and shows it; when the file cannot be made the user
  // is told and the view keeps what it showed.
  void BuildLetter();
  void Save();
  void SendLater();
  void Print();
  // Opens "What Is Sent" over the package the request would make now; OK keeps its choices.
  void ReviewWhatIsSent();

  QPlainTextEdit* view() const { return view_; }
  // Stands in for the print dialog (tests, screenshots).
  void set_printer_chooser(PrinterChooser choose) { choose_printer_ = std::move(choose); }
  // What the review knows to identify the sender wherever it stands; this machine's login, host
  // and home folder unless told (tests, screenshots).
  void set_known_identifiers(std::vector<Identifier> known) { known_ = std::move(known); }

 protected:
  bool CreatePage() override;

 private:
  void ShowSendMethod();
  void SendMethodChosen(int index);
  // The text of the first selected symptom, which a Problem Report's package description takes.
  std::string Excerpt();
  // The letter of the request as it is now, which a package takes; false (the user told why)
  // when it cannot be written.
  bool LetterWritten();
  // The request's package in Data, saved or (`send_later`) put in the outbox; false when it was
  // not made, the user told why.
  bool MakePackage(bool send_later);

  QPlainTextEdit* view_ = nullptr;
  QComboBox* send_method_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* send_later_ = nullptr;
  QPushButton* what_is_sent_ = nullptr;
  PrinterChooser choose_printer_;
  std::vector<Identifier> known_ = ThisMachine();
  bool filling_ = false;
};

}  // namespace vl::gui
