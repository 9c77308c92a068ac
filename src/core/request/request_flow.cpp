/*
 * Decides which wizard page follows another on Next, on Back and on a click in the step panel, and
 * works out the panel's marks. Nothing is remembered between calls: the caller holds the
 * PanelMarks, gets a new set from MarksOnArrival when a step shows, and hands it to PanelClickStep
 * and BackFrom. NextFromTypePage also writes the diagnostic choice into the request, the kind of
 * value NextFromDiagnostic turns into an action.
 */
#include "core/request/request_flow.h"

#include <array>

namespace vl {

RequestStep TypeStep(RequestType type) {
  // Indexed by the type's stored number, so the order has to follow those numbers. The size comes
  // from kRequestTypeList: a type added there without an entry here would silently get
  // kPersonalInfo, the enumerator with value 0.
  static constexpr std::array<RequestStep, kRequestTypeList.size()> kTypeSteps = {
      RequestStep::kProblemReport, RequestStep::kHowTo, RequestStep::kInformation,
      RequestStep::kFeedback, RequestStep::kRegistration};
  if (!IsKnown(type)) return RequestStep::kProblemReport;
  return kTypeSteps[static_cast<size_t>(StoredNumber(type))];
}

std::optional<RequestStep> DirectStartStep(StartMode mode) {
  // Follows the start modes from kStartHowTo on, an order unlike that of the request types above:
  // the mode one past kStartHowTo gives Problem Report.
  static constexpr std::array<RequestStep, 5> kModeSteps = {
      RequestStep::kHowTo, RequestStep::kProblemReport, RequestStep::kRegistration,
      RequestStep::kFeedback, RequestStep::kInformation};
  if (!IsDirectMode(mode)) return std::nullopt;
  return kModeSteps[static_cast<size_t>(mode - kStartHowTo)];
}

bool IsTypeStep(RequestStep step) {
  return step == RequestStep::kProblemReport || step == RequestStep::kHowTo ||
         step == RequestStep::kInformation || step == RequestStep::kFeedback ||
         step == RequestStep::kRegistration;
}

bool IsOutcomeStep(RequestStep step) {
  return step == RequestStep::kSend || step == RequestStep::kSuccess ||
         step == RequestStep::kFailed;
}

TypePageNext NextFromTypePage(RequestStep page, SupportRequest& request,
                              const std::function<bool()>& take_no_collection) {
  DataType& choice = request.collect.data_type;
  switch (page) {
    case RequestStep::kProblemReport:
      // When the flag is not set, the choice stays as it was, such as kPrevious after a package
      // has been built.
      if (take_no_collection()) choice = DataType::kNone;
      return {RequestStep::kSystemDiagnostic, false};
    case RequestStep::kRegistration: {
      const bool include = request.registration.include_diags != 0;
      choice = include ? DataType::kCollect : DataType::kNone;
      if (include) return {RequestStep::kSystemDiagnostic, true};
      return {RequestStep::kLetterView, false};
    }
    default:
      return {RequestStep::kLetterView, false};
  }
}

DiagnosticNext NextFromDiagnostic(DataType choice) {
  switch (choice) {
    case DataType::kCollect:
      return DiagnosticNext::kCollect;
    case DataType::kPrevious:
      return DiagnosticNext::kUsePrevious;
    case DataType::kNone:
      break;
  }
  return DiagnosticNext::kGoOn;
}

int PanelStepOf(RequestStep step) {
  switch (step) {
    case RequestStep::kPersonalInfo:
      return 1;
    case RequestStep::kTypeOfRequest:
      return 2;
    case RequestStep::kSystemDiagnostic:
      return 4;
    case RequestStep::kLetterView:
      return 5;
    case RequestStep::kSend:
    case RequestStep::kSuccess:
    case RequestStep::kFailed:
      return 6;
    default:
      return 3;  // the type's pages
  }
}

PanelMark MarkOf(const PanelMarks& marks, int panel_step) {
  if (panel_step < 1 || panel_step > kPanelStepCount) return PanelMark::kNeverReached;
  return marks[static_cast<size_t>(panel_step - 1)];
}

bool Reached(const PanelMarks& marks, int panel_step) {
  return MarkOf(marks, panel_step) != PanelMark::kNeverReached;
}

PanelMarks MarksOnArrival(const PanelMarks& before, RequestStep step, bool direct) {
  PanelMarks marks = before;
  // Index 5 is step 6. This has to run before the loop, which would otherwise turn a current Send
  // into a reached one although Letter View never was.
  if (!Reached(marks, 5)) marks[5] = PanelMark::kNeverReached;
  std::array<bool, kPanelStepCount + 1> reached{};
  if (step == RequestStep::kTypeOfRequest) {
    reached[1] = true;
  } else if (IsTypeStep(step)) {
    reached[1] = true;
    reached[2] = !direct;
  } else if (step == RequestStep::kSystemDiagnostic || step == RequestStep::kLetterView) {
    reached[1] = reached[3] = true;
    reached[2] = !direct;
  }
  const int current = PanelStepOf(step);
  // Marks of later steps survive going back. A direct start that moves from Problem Report to
  // System Diagnostic has 1 and 3 reached, 2 never reached and 4 current.
  for (int n = 1; n <= kPanelStepCount; ++n) {
    PanelMark& mark = marks[static_cast<size_t>(n - 1)];
    if (n == current)
      mark = PanelMark::kCurrent;
    else if (reached[static_cast<size_t>(n)] || mark == PanelMark::kCurrent)
      mark = PanelMark::kReached;
  }
  return marks;
}

std::optional<RequestStep> PanelClickStep(const PanelMarks& marks, int panel_step, RequestType type,
                                          RequestStep last_outcome) {
  // The current step is refused too, and so is a number outside 1 to 6, which leaves just step 6
  // for the default below.
  if (MarkOf(marks, panel_step) != PanelMark::kReached) return std::nullopt;
  switch (panel_step) {
    case 1:
      return RequestStep::kPersonalInfo;
    case 2:
      return RequestStep::kTypeOfRequest;
    case 3:
      return TypeStep(type);
    case 4:
      return RequestStep::kSystemDiagnostic;
    case 5:
      return RequestStep::kLetterView;
    default:
      return last_outcome;
  }
}

BackMove BackFrom(RequestStep step, const BackContext& context) {
  BackMove move;
  if (step == RequestStep::kPersonalInfo) {
    move.home = context.personal_info_complete;
  } else if (step == RequestStep::kTypeOfRequest) {
    move.to = RequestStep::kPersonalInfo;
  } else if (IsTypeStep(step) || step == RequestStep::kLetterView) {
    move.to = context.direct ? RequestStep::kPersonalInfo : RequestStep::kTypeOfRequest;
  } else if (step == RequestStep::kSystemDiagnostic) {
    move.to = TypeStep(context.type);
  } else if (Reached(context.marks, 5)) {
    move.to = RequestStep::kLetterView;
  } else if (Reached(context.marks, 2)) {
    move.to = RequestStep::kTypeOfRequest;
  } else {
    move.to = RequestStep::kPersonalInfo;
    move.personal_info_reached = true;
    move.home = context.personal_info_complete;
  }
  return move;
}

bool BackEnabled(RequestStep step, bool personal_info_complete) {
  // Agrees with BackFrom, which gives neither a step nor the first screen for an incomplete
  // Personal Information.
  return step != RequestStep::kPersonalInfo || personal_info_complete;
}

}  // namespace vl
