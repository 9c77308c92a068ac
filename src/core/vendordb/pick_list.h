// What the "Select Product" and "Select Vendor" lists need from the vendor database: their entry
// numbers in name order, each entry's name and vendor status, the type-ahead search over the
// names, and the checks that take in a vendor the user types in.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/email_address.h"
#include "core/vendordb/schema.h"
#include "core/vendordb/vendor_database.h"

namespace vl {

enum class PickListKind { kProducts, kVendors };

// Vendor Status codes that the lists and their legends name (7, "User Added", is
// kUserAddedStatus of schema.h; 5 and 6 have marks of their own in the vendor list only).
inline constexpr int32_t kStatusStruckOut = 0;  // no mark; the name is struck through
inline constexpr int32_t kStatusNotAvailable = 1;
inline constexpr int32_t kStatusEmailVendor = 2;
inline constexpr int32_t kStatusActive = 3;
inline constexpr int32_t kStatusPaidSupport = 4;

struct PickEntry {
  std::string name;
  int32_t status = 0;  // the vendor's status; for a product, that of its vendor
};

// Every Products Idx in Product Sort order, or every Vendor Number in Vendor Sort order; empty
// when the database is closed.
std::vector<int32_t> LoadPickList(VendorDatabase& db, PickListKind kind);
// The entry's name and status; an empty name and 0 when there is no such row.
PickEntry ReadPickEntry(VendorDatabase& db, PickListKind kind, int32_t number);

// Orders two names as the lists order them, regardless of the character set's case: by their
// lower-case forms in the sort index's order (code point order). Negative, 0 or positive.
int CompareNamesIgnoringCase(std::string_view a, std::string_view b);

// Type-ahead over a list of `count` names in list order: the index of the first entry whose name
// is not less than `text`, or of the last entry when every name is less. Binary search that reads
// the names it visits through `name_at` (a text or a view of one); meeting an empty name ends it
// without an answer, and so does an empty list.
template <typename NameAt>
std::optional<size_t> FindTypeAhead(size_t count, NameAt&& name_at, std::string_view text) {
  if (count == 0) return std::nullopt;
  size_t lo = 0;
  size_t hi = count - 1;
  // lo < hi rather than lo != hi: with a single entry less than the text, lo passes hi and the
  // search would read beyond the list.
  do {
    const size_t mid = lo + (hi - lo) / 2;
    const auto& name = name_at(mid);
    const std::string_view view(name);
    if (view.empty()) return std::nullopt;
    const int order = CompareNamesIgnoringCase(text, view);
    if (order == 0) return mid;
    if (order > 0)
      lo = mid + 1;
    else
      hi = mid;
  } while (lo < hi);
  return hi;
}

// The longest name either list holds (Product Name and Vendor Name are both 30 characters).
inline constexpr size_t kPickNameLimit = 30;

// One list of "Select Product" or "Select Vendor": the entry numbers in name order, read when the
// list is made, and each entry's name and status read from the database the first time they are
// needed, into room made for the whole list at once. Tens of thousands of entries open at once,
// and typing ahead allocates nothing.
class PickList {
 public:
  // Every type-ahead search begins with the same entries: the names of the first this many levels
  // of the binary search (at most 1023 entries) are read as the list is made, so that the first
  // key typed reads a few entries rather than one for every level.
  static constexpr int kLevelsReadFirst = 10;

  PickList(VendorDatabase& db, PickListKind kind);

  PickListKind kind() const { return kind_; }
  size_t size() const { return numbers_.size(); }
  // The entry's number; 0 outside the list.
  int32_t NumberAt(size_t index) const;
  // The first entry with that number.
  std::optional<size_t> IndexOf(int32_t number) const;
  // The entry's name (as ReadPickEntry reads it), read once; valid while the list lives.
  std::string_view NameAt(size_t index);
  // The entry's status, read once.
  int32_t StatusAt(size_t index);
  // FindTypeAhead over the entries' names.
  std::optional<size_t> TypeAhead(std::string_view text);

 private:
  struct Entry {
    std::array<char, kPickNameLimit> name{};
    uint8_t size = 0;
    bool name_read = false;
    bool status_read = false;
    int32_t status = 0;
  };
  Entry& At(size_t index) { return entries_.at(index); }
  // Reads the names the search over [lo, hi] visits in its first `levels` steps.
  void ReadSearchLevels(size_t lo, size_t hi, int levels);

  VendorDatabase* db_;
  PickListKind kind_;
  std::vector<int32_t> numbers_;
  std::vector<Entry> entries_;
};

// The messages of the "Use unlisted Vendor" checks.
inline constexpr std::string_view kVendorNameMissingMessage =
    "You need to specify a name for the vendor.";
inline constexpr std::string_view kVendorAddressMissingMessage =
    "You need to specify an E-mail address for the vendor.";
inline constexpr std::string_view kPreEnteredVendorMessage =
    "A pre-entered vendor already exists with that name.";
// The list entry does not match the search text; %s is the search text.
inline constexpr std::string_view kNotAValidVendorFormat =
    "'%s' is not a valid vendor.  Please choose another\nvendor or click 'Use unlisted vendor' "
    "and create a new vendor.";
std::string NotAValidVendorMessage(std::string_view search_text);

enum class UnlistedVendorOutcome {
  kAccepted,         // number is the vendor's, new or added by the user before
  kNameMissing,      // the name box needs the focus
  kAddressMissing,   // the address box needs the focus
  kAddressFormat,    // no "@": the address box needs the focus
  kNotAdded,         // the database refused; nothing to say
  kPreEnteredVendor  // a vendor of the vendor service has that name: the name box
};

struct UnlistedVendorResult {
  UnlistedVendorOutcome outcome = UnlistedVendorOutcome::kNotAdded;
  int32_t number = 0;  // set only for kAccepted
};

// The checks of the unlisted vendor in their order, then AddVendorToDB: an address without "@"
// never reaches the database, and a name of the vendor service's own vendors is refused.
UnlistedVendorResult AddUnlistedVendor(VendorDatabase& db, std::string_view name,
                                       std::string_view email);
// The message for an outcome that has one; empty for kAccepted and kNotAdded.
std::string_view UnlistedVendorMessage(UnlistedVendorOutcome outcome);

}  // namespace vl
