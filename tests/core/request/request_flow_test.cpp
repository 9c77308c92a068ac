#include "core/request/request_flow.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(RequestFlow, NextOnEachTypePage) {
  struct Case {
    const char* what;
    RequestStep page;
    int16_t include_diags;
    bool no_collection;
    TypePageNext next;
    DataType choice;  // the request's diagnostic choice afterwards (kPrevious: left as it was)
    bool asked;       // the run's "no collection" flag was read
  } cases[] = {
      {"a problem report",
       RequestStep::kProblemReport,
       1,
       false,
       {RequestStep::kSystemDiagnostic, false},
       DataType::kPrevious,
       true},
      {"a problem report on a run without collection",
       RequestStep::kProblemReport,
       1,
       true,
       {RequestStep::kSystemDiagnostic, false},
       DataType::kNone,
       true},
      {"a how-to",
       RequestStep::kHowTo,
       1,
       true,
       {RequestStep::kLetterView, false},
       DataType::kPrevious,
       false},
      {"an information request",
       RequestStep::kInformation,
       1,
       true,
       {RequestStep::kLetterView, false},
       DataType::kPrevious,
       false},
      {"feedback",
       RequestStep::kFeedback,
       1,
       true,
       {RequestStep::kLetterView, false},
       DataType::kPrevious,
       false},
      {"a registration with diagnostics",
       RequestStep::kRegistration,
       1,
       true,
       {RequestStep::kSystemDiagnostic, true},
       DataType::kCollect,
       false},
      {"a registration without",
       RequestStep::kRegistration,
       0,
       false,
       {RequestStep::kLetterView, false},
       DataType::kNone,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SupportRequest request;
    request.collect.data_type = DataType::kPrevious;
    request.registration.include_diags = c.include_diags;
    bool asked = false;
    const TypePageNext next = NextFromTypePage(c.page, request, [&] {
      asked = true;
      return c.no_collection;
    });
    EXPECT_EQ(next.step, c.next.step);
    EXPECT_EQ(next.collect_now, c.next.collect_now);
    EXPECT_EQ(request.collect.data_type, c.choice);
    EXPECT_EQ(asked, c.asked) << "only the Problem Report takes the flag";
  }
}

TEST(RequestFlow, TheTypesAndDirectStartsOwnPages) {
  const std::pair<RequestType, RequestStep> types[] = {
      {RequestType::kProblemReport, RequestStep::kProblemReport},
      {RequestType::kHowTo, RequestStep::kHowTo},
      {RequestType::kInformation, RequestStep::kInformation},
      {RequestType::kFeedback, RequestStep::kFeedback},
      {RequestType::kRegistration, RequestStep::kRegistration},
      {FromStoredNumber<RequestType>(9), RequestStep::kProblemReport},
  };
  for (const auto& [type, step] : types) {
    EXPECT_EQ(TypeStep(type), step) << StoredNumber(type);
    EXPECT_TRUE(IsTypeStep(step));
  }
  const std::pair<StartMode, std::optional<RequestStep>> modes[] = {
      {kStartHowTo, RequestStep::kHowTo},
      {kStartProblemReport, RequestStep::kProblemReport},
      {kStartRegistration, RequestStep::kRegistration},
      {kStartFeedback, RequestStep::kFeedback},
      {kStartInformation, RequestStep::kInformation},
      {kStartNewRequest, std::nullopt},
      {kStartCheckReplies, std::nullopt},
      {kStartNone, std::nullopt},
  };
  for (const auto& [mode, step] : modes)
    EXPECT_EQ(DirectStartStep(mode), step) << mode;
  for (RequestStep other : {RequestStep::kPersonalInfo, RequestStep::kTypeOfRequest,
                            RequestStep::kSystemDiagnostic, RequestStep::kLetterView})
    EXPECT_FALSE(IsTypeStep(other));
}

TEST(RequestFlow, NextOnTheSystemDiagnosticPage) {
  EXPECT_EQ(NextFromDiagnostic(DataType::kCollect), DiagnosticNext::kCollect);
  EXPECT_EQ(NextFromDiagnostic(DataType::kPrevious), DiagnosticNext::kUsePrevious);
  EXPECT_EQ(NextFromDiagnostic(DataType::kNone), DiagnosticNext::kGoOn);
  EXPECT_EQ(NextFromDiagnostic(FromStoredNumber<DataType>(7)), DiagnosticNext::kGoOn)
      << "a number from a file that names no choice collects nothing";
}

}  // namespace
}  // namespace vl
