/*
 * Looks up type entries and choice texts within their bounds, and decides whether the personal
 * information is enough for a request.
 */
#include "core/request/support_request.h"

#include "core/platform/paths.h"

namespace vl {

const RequestTypeInfo* RequestTypeOf(RequestType type) {
  if (!IsKnown(type)) return nullptr;
  return &kRequestTypes[static_cast<size_t>(StoredNumber(type))];
}

std::string_view ChoiceText(std::span<const std::string_view> choices, int index) {
  if (index < 0 || static_cast<size_t>(index) >= choices.size()) return {};
  return choices[static_cast<size_t>(index)];
}

std::string RequestFilePath() {
  return ModuleDirectory() + std::string(key::kRequestFileName);
}

bool IsPersonalInfoComplete(const PersonalInfo& u) {
  if (u.first_name.empty() || u.last_name.empty()) return false;
  if (u.address_1.empty() && u.address_2.empty()) return false;
  if (u.city.empty()) return false;
  if (u.state.empty() && u.country.empty()) return false;
  switch (u.pref_contact) {
    case 1:
      return !u.email.empty();
    case 2:
      return !u.phone.empty();
    case 3:
      return !u.fax.empty();
    case 4:
      // Post is stricter than the general tests above: an address held only in address_2, or a
      // country without a state, passes those but fails here. Contact 0 and unlisted values need
      // nothing more.
      return !u.address_1.empty() && !u.city.empty() && !u.state.empty();
    default:
      return true;
  }
}

}  // namespace vl
