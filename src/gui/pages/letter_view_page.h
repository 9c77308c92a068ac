// "Letter View": the request letter as the vendor will read it, in a read-only fixed-pitch view,
// with the way the request will travel ("Send Method"), "&Print" (the letter as a printed report)
// and "&Save" (the request package in the Data directory). The letter is built again each time
// the page is shown, after a save and when the options change.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/request/request_package.h"
#include "gui/pages/request_page.h"
#include "gui/print/report_print.h"

namespace vl::gui {

inline constexpr std::string_view kRequestSavedMessage = "Vendlink file saved!";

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

  QPlainTextEdit* view() const { return view_; }
  // Stands in for the print dialog (tests, screenshots).
  void set_printer_chooser(PrinterChooser choose) { choose_printer_ = std::move(choose); }

 protected:
  bool CreatePage() override;

 private:
  void ShowSendMethod();
  void SendMethodChosen(int index);

  QPlainTextEdit* view_ = nullptr;
  QComboBox* send_method_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* save_ = nullptr;
  PrinterChooser choose_printer_;
  bool filling_ = false;
};

}  // namespace vl::gui
