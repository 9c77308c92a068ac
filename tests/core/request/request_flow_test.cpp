/*
 * Checks the navigation rules of a support request wizard: which page Next, Back, a direct start
 * or a click on the step panel leads to. The rules are called with plain values, so no window is
 * needed, and no state carries over from one test to another. Panel marks link the later tests:
 * MarksOnArrival builds them up as pages are shown, while PanelClickStep and BackFrom read them to
 * choose a destination. Marks and Text convert between those marks and short strings, which keeps
 * the tables readable.
 */
#include "core/request/request_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

// Next on a type's page has two outputs: the returned move and the diagnostic choice written into
// the request. Both are checked, because a right page with a wrong choice would still change what
// is collected later.
TEST(RequestFlow, NextOnEachTypePage) {
  struct Case {
    const char* what;
    RequestStep page;
    // Counts for a registration only. The how-to row carries 1 as well and must still go to the
    // letter without touching the choice.
    int16_t include_diags;
    // Set to true even in rows that must ignore it: the registration with diagnostics still
    // expects kCollect, so the run's flag may not override that page's own choice.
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
    // Starts from kPrevious, which no row expects to be written, so an untouched choice can be
    // told apart from one set to kCollect or kNone.
    request.collect.data_type = DataType::kPrevious;
    request.registration.include_diags = c.include_diags;
    bool asked = false;
    // The flag is passed as a callback rather than a value, which lets the test see whether it was
    // consulted as well as what it answered.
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

// A stored type number that names no type, 9 here, must fall back to the Problem Report page, so
// that a request with such a number still has a page to open.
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
  // An empty step means the start mode opens no type's page directly; a new request is among these
  // because its type has yet to be chosen.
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
  // The counterpart of the loop over types: pages before and after the type's page must not be
  // taken for one.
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

// Marks as the panel shows them, step 1 first: '-' never reached, 'r' reached, 'C' current.
PanelMarks Marks(std::string_view text) {
  // The text must have a character for each panel step, since the loop is bounded by the marks and
  // indexes the text without checking its length. Any character other than 'C' or 'r' counts as
  // never reached.
  PanelMarks marks{};
  for (size_t i = 0; i < marks.size(); ++i)
    marks[i] = text[i] == 'C'   ? PanelMark::kCurrent
               : text[i] == 'r' ? PanelMark::kReached
                                : PanelMark::kNeverReached;
  return marks;
}

// Reverses Marks, so a failed comparison prints something like "rrC---" instead of raw enum
// values.
std::string Text(const PanelMarks& marks) {
  std::string text;
  for (PanelMark m : marks)
    text += m == PanelMark::kCurrent ? 'C' : m == PanelMark::kReached ? 'r' : '-';
  return text;
}

// Arriving at a step marks the earlier ones as reached, with exceptions the rows pin down: a
// direct start leaves step 2 unmarked, and arriving at the letter does not mark step 4. For
// example, the letter gives "rrr-C-", then kSend turns step 5 into 'r' and step 6 into 'C':
// "rrr-rC". Send, success and failure share step 6, which stays reached after leaving only if the
// letter was reached.
TEST(RequestFlow, ThePanelMarksWhatWasReachedOnTheWay) {
  struct Case {
    const char* what;
    bool direct;
    std::vector<RequestStep> shown;  // from a panel with nothing reached
    std::string marks;
  } cases[] = {
      {"a new request on its type's page",
       false,
       {RequestStep::kPersonalInfo, RequestStep::kTypeOfRequest, RequestStep::kHowTo},
       "rrC---"},
      {"a direct start on the type's page: Type of Request never seen",
       true,
       {RequestStep::kProblemReport},
       "r-C---"},
      {"System Diagnostic reached straight from the type's page",
       false,
       {RequestStep::kTypeOfRequest, RequestStep::kSystemDiagnostic},
       "rrrC--"},
      {"a direct start at the letter", true, {RequestStep::kLetterView}, "r-r-C-"},
      {"sent after the letter", false, {RequestStep::kLetterView, RequestStep::kSend}, "rrr-rC"},
      {"back from the outcome to the letter keeps Send reached",
       false,
       {RequestStep::kLetterView, RequestStep::kSuccess, RequestStep::kLetterView},
       "rrr-Cr"},
      {"back to Type of Request keeps the later steps",
       false,
       {RequestStep::kLetterView, RequestStep::kTypeOfRequest},
       "rCr-r-"},
      {"a reply check: Send without a letter marks nothing else",
       false,
       {RequestStep::kSend, RequestStep::kFailed},
       "-----C"},
      {"Send current without the letter does not stay reached",
       false,
       {RequestStep::kSend, RequestStep::kPersonalInfo},
       "C-----"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PanelMarks marks = Marks("------");
    // Each arrival works on the marks left by the one before, so the order of the shown steps
    // matters.
    for (RequestStep step : c.shown)
      marks = MarksOnArrival(marks, step, c.direct);
    EXPECT_EQ(Text(marks), c.marks);
  }
}

TEST(RequestFlow, AClickOnTheStepPanelLeadsToAReachedStepOnly) {
  // Step 4 never reached, step 5 current and the rest reached, so one set of marks covers each
  // kind of answer.
  const PanelMarks marks = Marks("rrr-Cr");
  struct Case {
    // Counted from 1, so 0 and 7 lie just outside the six-step panel and must lead nowhere.
    int panel_step;
    RequestType type;
    std::optional<RequestStep> to;
  } cases[] = {
      {1, RequestType::kHowTo, RequestStep::kPersonalInfo},
      {2, RequestType::kHowTo, RequestStep::kTypeOfRequest},
      {3, RequestType::kHowTo, RequestStep::kHowTo},
      {3, RequestType::kRegistration, RequestStep::kRegistration},
      {4, RequestType::kHowTo, std::nullopt},  // never reached
      {5, RequestType::kHowTo, std::nullopt},  // current
      {6, RequestType::kHowTo, RequestStep::kFailed},
      {0, RequestType::kHowTo, std::nullopt},
      {7, RequestType::kHowTo, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PanelClickStep(marks, c.panel_step, c.type, RequestStep::kFailed), c.to)
        << c.panel_step << " " << StoredNumber(c.type);
}

TEST(RequestFlow, WhereBackLeads) {
  using S = RequestStep;
  struct Case {
    const char* what;
    S from;
    bool direct;
    bool complete;
    const char* marks;
    BackMove move;
    bool back_after;  // Back is offered on the step it leads to
  } cases[] = {
      {"Personal Information, complete",
       S::kPersonalInfo,
       false,
       true,
       "C-----",
       {std::nullopt, false, true},
       true},
      {"Personal Information, incomplete",
       S::kPersonalInfo,
       false,
       false,
       "C-----",
       {std::nullopt, false, false},
       false},
      {"Type of Request", S::kTypeOfRequest, false, true, "rC----", {S::kPersonalInfo}, true},
      {"a type's page", S::kFeedback, false, true, "rrC---", {S::kTypeOfRequest}, true},
      {"a type's page of a direct start",
       S::kFeedback,
       true,
       false,
       "r-C---",
       {S::kPersonalInfo},
       false},
      {"the letter", S::kLetterView, false, true, "rrr-C-", {S::kTypeOfRequest}, true},
      {"the letter of a direct start",
       S::kLetterView,
       true,
       true,
       "r-r-C-",
       {S::kPersonalInfo},
       true},
      {"System Diagnostic: the request type's page",
       S::kSystemDiagnostic,
       false,
       true,
       "rrrC--",
       {S::kRegistration},
       true},
      {"an outcome after the letter", S::kSuccess, false, true, "rrr-rC", {S::kLetterView}, true},
      {"Send after Type of Request only",
       S::kSend,
       false,
       true,
       "rr---C",
       {S::kTypeOfRequest},
       true},
      {"a reply check's outcome",
       S::kFailed,
       false,
       true,
       "-----C",
       {S::kPersonalInfo, true, true},
       true},
      {"a reply check's outcome, incomplete",
       S::kFailed,
       false,
       false,
       "-----C",
       {S::kPersonalInfo, true, false},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BackMove move =
        BackFrom(c.from, {c.direct, c.complete, RequestType::kRegistration, Marks(c.marks)});
    EXPECT_EQ(move.to, c.move.to);
    EXPECT_EQ(move.personal_info_reached, c.move.personal_info_reached);
    EXPECT_EQ(move.home, c.move.home);
    EXPECT_EQ(BackEnabled(move.to.value_or(c.from), c.complete), c.back_after);
  }
}

}  // namespace
}  // namespace vl
