// "Request Information" for a Problem Report: fourteen boxes labelled with the product's symptoms,
// of which at most eight may be ticked, the detailed description (which starts with the vendor's
// questions when it is empty), and "Attach Files..." with a mark that shows whether files are
// attached. Labels and questions are taken again each time the page is shown, so that another
// product brings its own. The rules are core/request/type_answers.h.
#pragma once

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <array>

#include "core/request/type_answers.h"
#include "gui/pages/page_parts.h"
#include "gui/pages/request_page.h"

namespace vl::gui {

class ProblemReportPage : public RequestPage {
  Q_OBJECT

 public:
  ProblemReportPage(const PageInfo& info, SupportRequest& request, PageHost& wizard);

  bool EnterPage() override;
  bool LeavePage() override;

 protected:
  bool CreatePage() override;
  bool ExchangeData(bool to_record) override;

 private:
  void EvaluateNext();
  void ShowAttached();
  void OpenAttachments();

  TickBoxes* symptoms_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QPushButton* attach_ = nullptr;
  QCheckBox* attached_ = nullptr;
  std::array<std::string, kSymptomCount> labels_;  // as shown
  bool filling_ = false;  // the page is filling its controls: their changes are not the user's
};

}  // namespace vl::gui
