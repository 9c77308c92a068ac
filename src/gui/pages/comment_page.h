// The pages of one free text: "How To Request" (the How To comment) and "Customer Feedback
// Request" (the feedback comment). Next is allowed once the box holds anything at all.
#pragma once

#include <QPlainTextEdit>
#include <string>

#include "gui/pages/request_page.h"

namespace vl::gui {

// What tells the two pages apart.
struct CommentPageText {
  const char* heading;
  const char* explanation;
  const char* label;
  const char* box_name;  // the box's object name
  std::string SupportRequest::*comment;
};

inline constexpr CommentPageText kHowToPageText = {
    "\"HOW TO\" REQUEST",
    "You can use this request to request instructions on how to perform specific functions that "
    "are perhaps not clear or you have not been able to find in the manual or on-line help.",
    "Please describe your request", "HowToComment", &SupportRequest::how_to_comment};
inline constexpr CommentPageText kFeedbackPageText = {
    "CUSTOMER FEEDBACK REQUEST",
    "Please use this request to provide feedback on a product or vendor issue.  Particularly, "
    "ideas for product improvements or comments on a recent support experience.",
    "Comments", "FeedbackComment", &SupportRequest::feedback_comment};

class CommentPage : public RequestPage {
  Q_OBJECT

 public:
  CommentPage(const PageInfo& info, SupportRequest& request, PageHost& wizard,
              const CommentPageText& text);

  bool EnterPage() override;

 protected:
  bool CreatePage() override;
  bool ExchangeData(bool to_record) override;

 private:
  void EvaluateNext();
  std::string& comment() const { return request().*text_.comment; }

  const CommentPageText& text_;
  QPlainTextEdit* box_ = nullptr;
  bool filling_ = false;
};

}  // namespace vl::gui
