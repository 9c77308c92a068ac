// "Failed": the outcome of a transmission that did not succeed. The fixed text, the explanation
// (Text of CLIENT.INI with its hints, core/sending/send_operation.h), "&Retry" (the send again,
// after a look at the send options if the user wishes), "&Explain Failure" (help topic 56) and
// "&Print" (the Explain Failure Report).
#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

#include "gui/pages/request_page.h"
#include "gui/print/report_print.h"

namespace vl::gui {

class FailedPage : public RequestPage {
  Q_OBJECT

 public:
  FailedPage(const PageInfo& info, SupportRequest& request, PageHost& wizard);

  // The explanation of the run that failed (CR LF line breaks).
  void ShowExplanation(const std::string& explanation);
  const std::string& explanation() const { return explanation_; }

  void Retry();
  void ExplainFailure();
  void Print();

  bool EnterPage() override;
  // Stands in for the print dialog (tests, screenshots).
  void set_printer_chooser(PrinterChooser choose) { choose_printer_ = std::move(choose); }

 protected:
  bool CreatePage() override;

 private:
  std::string explanation_;
  QPlainTextEdit* box_ = nullptr;
  PrinterChooser choose_printer_;
};

}  // namespace vl::gui
