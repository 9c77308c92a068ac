// Where Next leads in a request, as the program decides it; the wizard shows each step as one of
// its pages and does what the step asks.
//
//   Personal Information → Type of Request → the type's page
//   Problem Report       → System Diagnostic (its collection left out on a run started without
//                          one)
//   How To, Information, Feedback → Letter View
//   Registration         → System Diagnostic with its collection started at once when the
//                          registration includes diagnostics, else Letter View
//   System Diagnostic    → a collection, the prior file chosen, or nothing; then Letter View
//
// A direct start (/r:ht, /r:pr, ...) opens the type's page without the Type of Request page.
//
// Where Back leads:
//
//   Personal Information → the first screen, when the information is complete; else it stays
//   Type of Request      → Personal Information
//   the type's page, Letter View → Type of Request (Personal Information after a direct start)
//   System Diagnostic    → the type's page
//   Send and its outcome → Letter View once reached, else Type of Request once reached, else
//                          Personal Information, left marked reached, and the first screen when
//                          the information is complete
//
// The step panel beside the pages shows six steps: 1 Personal Information, 2 Type of Request,
// 3 the type's page, 4 System Diagnostic, 5 Letter View, 6 Send with its outcome. A step is
// never reached, reached (a click on it leads back to it) or current.
#pragma once

#include <array>
#include <functional>
#include <optional>

#include "core/request/support_request.h"
#include "core/settings/start_mode.h"

namespace vl {

enum class RequestStep {
  kPersonalInfo,
  kTypeOfRequest,
  kProblemReport,
  kHowTo,
  kInformation,
  kFeedback,
  kRegistration,
  kSystemDiagnostic,
  kLetterView,
  kSend,
  kSuccess,
  kFailed,
};

// The page of a request's type; a type the program does not know has the Problem Report's.
RequestStep TypeStep(RequestType type);
// The type's page a direct start opens; none for the other start modes.
std::optional<RequestStep> DirectStartStep(StartMode mode);
bool IsTypeStep(RequestStep step);
// Send, Success and Failed.
bool IsOutcomeStep(RequestStep step);

struct TypePageNext {
  RequestStep step = RequestStep::kLetterView;
  // The collection starts on the step at once, without a second Next.
  bool collect_now = false;
};
// Next on the type's page `page`: sets the request's diagnostic choice where the page decides it.
// `take_no_collection` reads (and clears) the run's "no collection" flag; only the Problem
// Report asks it.
TypePageNext NextFromTypePage(RequestStep page, SupportRequest& request,
                              const std::function<bool()>& take_no_collection);

// What Next on the System Diagnostic page does with the request's diagnostic choice before the
// Letter View page; a collection that does not run to its end stays on the page instead.
enum class DiagnosticNext { kCollect, kUsePrevious, kGoOn };
DiagnosticNext NextFromDiagnostic(DataType choice);

inline constexpr int kPanelStepCount = 6;
enum class PanelMark : int { kNeverReached = 0, kReached = 1, kCurrent = 2 };
// The marks of panel steps 1 to 6, at indexes 0 to 5.
using PanelMarks = std::array<PanelMark, kPanelStepCount>;

// The panel step (1 to 6) that shows `step`.
int PanelStepOf(RequestStep step);
// The mark of panel step `panel_step` (1 to 6); never reached outside them.
PanelMark MarkOf(const PanelMarks& marks, int panel_step);
bool Reached(const PanelMarks& marks, int panel_step);

// The marks once `step` shows. Its panel step becomes current, the one current before reached;
// Personal Information counts as reached from Type of Request on, Type of Request from the type's
// page on unless the run started directly, the type's page from System Diagnostic on. Send is
// never reached until Letter View was. Sending marks nothing more as reached: the panel keeps what
// was done on the way to it (a direct start never saw the Type of Request page, a reply check
// composed no request).
PanelMarks MarksOnArrival(const PanelMarks& before, RequestStep step, bool direct);

// Where a click on panel step `panel_step` leads: a reached step only, the type's page being that
// of `type` and the Send step the outcome shown last (`last_outcome`).
std::optional<RequestStep> PanelClickStep(const PanelMarks& marks, int panel_step, RequestType type,
                                          RequestStep last_outcome);

// What Back decides from: the run's start, the request and the panel.
struct BackContext {
  bool direct = false;                  // a direct start: no Type of Request page
  bool personal_info_complete = false;  //
  RequestType type = RequestType::kProblemReport;
  PanelMarks marks{};
};
struct BackMove {
  std::optional<RequestStep> to;       // the step Back shows; none: the page stays
  bool personal_info_reached = false;  // Personal Information is left marked reached, not current
  bool home = false;                   // the run goes back to the first screen
  bool operator==(const BackMove&) const = default;
};
BackMove BackFrom(RequestStep step, const BackContext& context);
// Back is offered on every step but an incomplete Personal Information.
bool BackEnabled(RequestStep step, bool personal_info_complete);

}  // namespace vl
