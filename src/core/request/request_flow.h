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
#pragma once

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
};

// The page of a request's type; a type the program does not know has the Problem Report's.
RequestStep TypeStep(RequestType type);
// The type's page a direct start opens; none for the other start modes.
std::optional<RequestStep> DirectStartStep(StartMode mode);
bool IsTypeStep(RequestStep step);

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

}  // namespace vl
