// "Letter View": the request letter as the vendor will read it, in a read-only fixed-pitch view,
// with the way the request will travel ("Send Method"), "&Print" (the letter as a printed report),
// "&Save" (the request package in the Data directory) and "&What Is Sent..." (the privacy review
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
inline constexpr std::string_view kInternetNotAvailableMessage =
    "Feature not implemented.  Defaulting to modem transmission mode.";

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

  QPlainTextEdit* view_ = nullptr;
  QComboBox* send_method_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* what_is_sent_ = nullptr;
  PrinterChooser choose_printer_;
  std::vector<Identifier> known_ = ThisMachine();
  bool filling_ = false;
};

}  // namespace vl::gui
