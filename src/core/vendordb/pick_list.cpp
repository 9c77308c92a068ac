/*
 * Loads the entry numbers of a list once, in the database's sort order, and fills in names and
 * statuses as they are asked for. In a PickList, numbers_ and entries_ run in parallel, so one
 * index serves both. Typing ahead searches the cached names with CompareNamesIgnoringCase, which
 * has to agree with the order of the numbers or the binary search goes astray. The unlisted-vendor
 * functions work on the database alone, so a list made earlier does not show a vendor they add.
 */
#include "core/vendordb/pick_list.h"

#include <algorithm>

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
  // order differs from it for 0x80 to 0x9F, so compare the code points of the lower-case forms.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // For example, Š becomes š, byte 0x9A but code point U+0161, while à is byte 0xE0 and code
    // point U+00E0. By bytes š would come first; here à does.
    const char32_t x = Cp1252CodePoint(Cp1252LowerChar(a[i]));
    const char32_t y = Cp1252CodePoint(Cp1252LowerChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // All shared characters are equal, so the shorter name comes first.
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// entries_ takes its size from numbers_, so numbers_ has to stay declared before it in the class.
PickList::PickList(VendorDatabase& db, PickListKind kind)
    : db_(&db), kind_(kind), numbers_(LoadPickList(db, kind)), entries_(numbers_.size()) {
  if (!numbers_.empty()) ReadSearchLevels(0, numbers_.size() - 1, kLevelsReadFirst);
}

void PickList::ReadSearchLevels(size_t lo, size_t hi, int levels) {
  // The steps of FindTypeAhead: a text below entry mid goes on over [lo, mid], one above it over
  // [mid + 1, hi].
  for (; levels > 0 && lo < hi; --levels) {
    const size_t mid = lo + (hi - lo) / 2;
    NameAt(mid);
    // Over 8 entries the first mid is 3: this call takes [0, 3] and the loop goes on with [4, 7],
    // whose mid is 5.
    ReadSearchLevels(lo, mid, levels - 1);
    lo = mid + 1;
  }
}

int32_t PickList::NumberAt(size_t index) const {
  return index < numbers_.size() ? numbers_[index] : 0;
}

std::optional<size_t> PickList::IndexOf(int32_t number) const {
  for (size_t i = 0; i < numbers_.size(); ++i)
    if (numbers_[i] == number) return i;
  return std::nullopt;
}

std::string_view PickList::NameAt(size_t index) {
  Entry& e = At(index);
  if (!e.name_read) {
    // Set before the read, so a name that cannot be read stays empty and is not asked for again.
    e.name_read = true;
    const bool products = kind_ == PickListKind::kProducts;
    // The name alone, as GetProductNameAndStatus and GetVendorNameAndStatus read it: nothing
    // when the database is closed or has no such row.
    size_t size = 0;
    if (db_->IsOpen() &&
        db_->table(products ? kProducts : kVendors)
                .ReadText(numbers_[index], products ? field::kProductName : field::kVendorName,
                          e.name, size) == SQLITE_OK)
      e.size = static_cast<uint8_t>(size);
  }
  return {e.name.data(), e.size};
}

int32_t PickList::StatusAt(size_t index) {
  Entry& e = At(index);
  if (!e.status_read) {
    e.status_read = true;
    e.status = ReadPickEntry(*db_, kind_, numbers_[index]).status;
  }
  return e.status;
}

std::optional<size_t> PickList::TypeAhead(std::string_view text) {
  return FindTypeAhead(
      size(), [this](size_t i) { return NameAt(i); }, text);
}

std::string NotAValidVendorMessage(std::string_view search_text) {
  std::string message(kNotAValidVendorFormat);
  // Only the format's own placeholder is replaced; a %s within the search text stays as typed.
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
  // AddVendorToDB also returns the number of a pre-entered vendor, whose address it leaves alone.
  // Only the range tells the two apart: 45359 is refused, 45360 accepted.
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
