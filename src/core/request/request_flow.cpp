#include "core/request/request_flow.h"

#include <array>

namespace vl {

RequestStep TypeStep(RequestType type) {
  static constexpr std::array<RequestStep, kRequestTypeList.size()> kTypeSteps = {
      RequestStep::kProblemReport, RequestStep::kHowTo, RequestStep::kInformation,
      RequestStep::kFeedback, RequestStep::kRegistration};
  if (!IsKnown(type)) return RequestStep::kProblemReport;
  return kTypeSteps[static_cast<size_t>(StoredNumber(type))];
}

std::optional<RequestStep> DirectStartStep(StartMode mode) {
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

TypePageNext NextFromTypePage(RequestStep page, SupportRequest& request,
                              const std::function<bool()>& take_no_collection) {
  DataType& choice = request.collect.data_type;
  switch (page) {
    case RequestStep::kProblemReport:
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

}  // namespace vl
