/*
 * Maps a page's id to the class that implements it and hands the new page to the caller, who owns
 * it. Both functions have the signature of PageFactory, so either can be passed where such a
 * pointer is expected.
 */
#include "gui/pages/page_factory.h"

#include "gui/pages/comment_page.h"
#include "gui/pages/failed_page.h"
#include "gui/pages/information_page.h"
#include "gui/pages/letter_view_page.h"
#include "gui/pages/personal_info_page.h"
#include "gui/pages/problem_report_page.h"
#include "gui/pages/registration_page.h"
#include "gui/pages/send_page.h"
#include "gui/pages/success_page.h"
#include "gui/pages/system_diagnostic_page.h"
#include "gui/pages/type_of_request_page.h"

namespace vl::gui {

std::unique_ptr<RequestPage> CreateRequestPage(const PageInfo& info, SupportRequest& request,
                                               PageHost& wizard) {
  // Each page gets the same request and wizard, which is how an edit on one page reaches the
  // others. A new page needs a case here, or it falls through to the placeholder.
  switch (info.id) {
    case kPagePersonalInfo:
      return std::make_unique<PersonalInfoPage>(info, request, wizard);
    case kPageTypeOfRequest:
      return std::make_unique<TypeOfRequestPage>(info, request, wizard);
    case kPageProblemReport:
      return std::make_unique<ProblemReportPage>(info, request, wizard);
    // How To and Feedback share one class and differ only in the text passed. CommentPage keeps a
    // reference to that text, so it must outlive the page; these constants last as long as the
    // program.
    case kPageHowTo:
      return std::make_unique<CommentPage>(info, request, wizard, kHowToPageText);
    case kPageFeedback:
      return std::make_unique<CommentPage>(info, request, wizard, kFeedbackPageText);
    case kPageInformation:
      return std::make_unique<InformationPage>(info, request, wizard);
    case kPageRegistration:
      return std::make_unique<RegistrationPage>(info, request, wizard);
    case kPageSystemDiagnostic:
      return std::make_unique<SystemDiagnosticPage>(info, request, wizard);
    case kPageLetterView:
      return std::make_unique<LetterViewPage>(info, request, wizard);
    case kPageSend:
      return std::make_unique<SendPage>(info, request, wizard);
    case kPageSuccess:
      return std::make_unique<SuccessPage>(info, request, wizard);
    case kPageFailed:
      return std::make_unique<FailedPage>(info, request, wizard);
    // An id without a class of its own still yields a page, never a null pointer.
    default:
      return CreatePlaceholderPage(info, request, wizard);
  }
}

std::unique_ptr<RequestPage> CreatePlaceholderPage(const PageInfo& info, SupportRequest& request,
                                                   PageHost& wizard) {
  return std::make_unique<PlaceholderPage>(info, request, wizard);
}

}  // namespace vl::gui
