#include "core/vendordb/pick_list.h"

#include "core/platform/codepage.h"
#include "core/vendordb/lower_case.h"
#include "core/vendordb/queries.h"

namespace vl {

std::vector<int32_t> LoadPickList(VendorDatabase& db, PickListKind kind) {
  std::vector<int32_t> numbers;
  if (kind == PickListKind::kProducts)
    GetProductNoArray(db, numbers);
  else
    GetVendorNoArray(db, numbers);
  return numbers;
}

PickEntry ReadPickEntry(VendorDatabase& db, PickListKind kind, int32_t number) {
  PickEntry entry;
  if (kind == PickListKind::kProducts)
    GetProductNameAndStatus(db, number, entry.name, entry.status);
  else
    GetVendorNameAndStatus(db, number, entry.name, entry.status);
  return entry;
}

int CompareNamesIgnoringCase(std::string_view a, std::string_view b) {
  // The sort index holds UTF-8 keys in byte order, which is code point order; Windows-1252 byte
  // order differs from it for 0x80 to 0x9F, so compare in the index's own form.
  const int c = Cp1252ToUtf8(Cp1252Lower(a)).compare(Cp1252ToUtf8(Cp1252Lower(b)));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::optional<size_t> FindTypeAhead(size_t count, const std::function<std::string(size_t)>& name_at,
                                    std::string_view text) {
  if (count == 0) return std::nullopt;
  size_t lo = 0;
  size_t hi = count - 1;
  // lo < hi rather than lo != hi: with a single entry less than the text, lo passes hi and the
  // search would read beyond the list.
  do {
    const size_t mid = lo + (hi - lo) / 2;
    const std::string name = name_at(mid);
    if (name.empty()) return std::nullopt;
    const int order = CompareNamesIgnoringCase(text, name);
    if (order == 0) return mid;
    if (order > 0)
      lo = mid + 1;
    else
      hi = mid;
  } while (lo < hi);
  return hi;
}

std::string NotAValidVendorMessage(std::string_view search_text) {
  std::string message(kNotAValidVendorFormat);
  message.replace(message.find("%s"), 2, search_text);
  return message;
}

UnlistedVendorResult AddUnlistedVendor(VendorDatabase& db, std::string_view name,
                                       std::string_view email) {
  if (name.empty()) return {UnlistedVendorOutcome::kNameMissing};
  if (email.empty()) return {UnlistedVendorOutcome::kAddressMissing};
  if (!LooksLikeEmailAddress(email)) return {UnlistedVendorOutcome::kAddressFormat};
  const int32_t number = AddVendorToDB(db, name, email);
  if (number == 0) return {UnlistedVendorOutcome::kNotAdded};
  if (number < kFirstUserVendor) return {UnlistedVendorOutcome::kPreEnteredVendor};
  return {UnlistedVendorOutcome::kAccepted, number};
}

std::string_view UnlistedVendorMessage(UnlistedVendorOutcome outcome) {
  switch (outcome) {
    case UnlistedVendorOutcome::kNameMissing:
      return kVendorNameMissingMessage;
    case UnlistedVendorOutcome::kAddressMissing:
      return kVendorAddressMissingMessage;
    case UnlistedVendorOutcome::kAddressFormat:
      return kEmailFormatMessage;
    case UnlistedVendorOutcome::kPreEnteredVendor:
      return kPreEnteredVendorMessage;
    case UnlistedVendorOutcome::kAccepted:
    case UnlistedVendorOutcome::kNotAdded:
      break;
  }
  return {};
}

}  // namespace vl
