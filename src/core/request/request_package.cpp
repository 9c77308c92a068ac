#include "core/request/request_package.h"

#include "core/platform/paths.h"

namespace vl {
std::string PackageHooks::LetterFile(const SupportRequest& request) const {
  return JoinPath(request.dirs.data, kLetterFileName);
}

std::string PackageDescription(const SupportRequest& request, std::string_view excerpt) {
  const RequestInfo& q = request.req;
  std::string text;
  size_t room = 0;
  if (!q.product.empty() || !q.serial_number.empty()) {
    text = q.product + ": " + q.serial_number + "; ";
    room = text.size() < kDescriptionRoom ? kDescriptionRoom - text.size() : 0;
  }
  auto append = [&](std::string_view from, std::string_view tail) {
    text.append(from.substr(0, room));
    text.append(tail);
  };
  switch (request.user.request_type) {
    case RequestType::kProblemReport:
      if (q.is_collect_attached == 1 && request.collect.method == CollectionLevel::kCustom)
        text = request.collect.description;
      else if (room > 0 && !excerpt.empty())
        append(excerpt, "...");
      break;
    case RequestType::kHowTo:
      if (room > 0) append(request.how_to_comment, "...");
      break;
    case RequestType::kInformation:
      if (room > 0) append(request.information.description, "...");
      break;
    case RequestType::kFeedback:
      if (room > 0) append(request.feedback_comment, "...");
      break;
    case RequestType::kRegistration:
      if (room > 0) append(request.user.first_name + " " + request.user.last_name, "");
      break;
  }
  return text.substr(0, kDescriptionLimit);
}

}  // namespace vl
