// "Product Information Request": ten kinds of information to ask the vendor for, of which at most
// six may be ticked, and comments. Next is allowed once either is given.
#pragma once

#include <QPlainTextEdit>

#include "core/request/support_request.h"
#include "gui/pages/page_parts.h"
#include "gui/pages/request_page.h"

namespace vl::gui {

class InformationPage : public RequestPage {
  Q_OBJECT

 public:
  InformationPage(const PageInfo& info, SupportRequest& request, PageHost& wizard);

  bool EnterPage() override;

 protected:
  bool CreatePage() override;
  bool ExchangeData(bool to_record) override;

 private:
  void EvaluateNext();

  TickBoxes* topics_ = nullptr;
  QPlainTextEdit* comments_ = nullptr;
  bool filling_ = false;
};

}  // namespace vl::gui
