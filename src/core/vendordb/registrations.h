// The user's own two tables: `user`, the products the user has named with version, serial
// number, type of support, service level and registration day (rows in insertion order, never
// deleted), and `sent`, the log of sent requests that reply checks go by.
//
// Days are day numbers and times of day are seconds since local midnight
// (core/platform/clock.h); [Last Check] in the SettingsFile uses the same scheme. "Today" and
// "now" come from the Clock given to each operation. Every operation answers false, 0 or
// nothing when the database is closed; failures of the store give the same answers silently.
#pragma once

#include <cstdint>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/names/confirmation_number.h"
#include "core/platform/clock.h"
#include "core/platform/result.h"
#include "core/vendordb/vendor_database.h"

namespace vl {

// What FindRegistration delivers. A blank number reads as an empty optional; fields that no row
// of the name fills stay as the caller set them, so a caller puts its defaults in first.
struct Registration {
  std::string version;
  std::string serial_number;
  std::optional<int32_t> type_of_support;
  std::optional<int32_t> service_level;
  std::optional<int32_t> reg_date;
};

// Names compare regardless of case; the newest row of a name is the one that counts.
// Updates that row's name, version, serial number and service level, or adds a row with them.
// The writers below fail with the engine's error number as the code: SQLITE_MISUSE when the
// database is closed, SQLITE_NOTFOUND when there is no row to change.
[[nodiscard]] Status SaveRegistration(VendorDatabase& db, std::string_view name,
                                      std::string_view version, std::string_view serial_number,
                                      int32_t service_level);
// Gives the row of the name its type of support and today as registration day, each only where
// blank. SQLITE_NOTFOUND when no row has the name.
[[nodiscard]] Status CompleteRegistration(VendorDatabase& db, std::string_view name,
                                          int32_t type_of_support,
                                          const Clock& clock = SystemClock());
// Looks through the rows of the name, newest first, for one whose version equals `version`
// ignoring case (any, when `version` is empty). Each row of the name visited is read into `out`;
// false when none qualifies.
bool FindRegistration(VendorDatabase& db, std::string_view name, std::string_view version,
                      Registration& out);

struct SentItem {
  ConfirmationNumber confirmation;
  int32_t vendor_number = 0;
  bool operator==(const SentItem&) const = default;
};

// The sent requests of one vendor, for a reply check. The phone number is that of the phones row
// whose Phone Idx equals the vendor number (empty when there is none).
struct VendorGroup {
  int32_t vendor_number = 0;
  std::string vendor_name;
  std::string phone_number;
  std::vector<SentItem> items;
};
// A new group goes at the head; destroying the chain frees every group and item.
using VendorGroupChain = std::forward_list<VendorGroup>;

// Requests older than this many days are dropped by the listings; one sent exactly that many
// days ago stays.
inline constexpr int32_t kSentKeepDays = 14;

bool HasSentRequests(VendorDatabase& db);
// Logs the request with today's day and the time of day now; a row with the same confirmation
// number is replaced.
[[nodiscard]] Status RecordSent(VendorDatabase& db, const ConfirmationNumber& confirmation,
                                int32_t vendor_number, const Clock& clock = SystemClock());
// Done also when there was no such row.
[[nodiscard]] Status DeleteSent(VendorDatabase& db, const ConfirmationNumber& confirmation);
// `items` becomes the rows sent within the last 14 days, in confirmation order; older rows are
// deleted. A row whose confirmation number is not a valid one names nothing that can be asked
// about and is passed over. Returns the number of items.
int ListRecentSent(VendorDatabase& db, std::vector<SentItem>& items,
                   const Clock& clock = SystemClock());
// The same rows grouped by vendor.
VendorGroupChain GroupRecentSentByVendor(VendorDatabase& db, const Clock& clock = SystemClock());
int CountOtherVendorGroups(int32_t vendor_number, const VendorGroupChain& chain);
// The items of the vendor's group, or nullptr.
const std::vector<SentItem>* FindVendorGroup(int32_t vendor_number, const VendorGroupChain& chain);

// Whether to offer a check for replies: more than two hours since the last check, and some
// request out for at least a full day. The caller reads the last check ([Last Check] `Date` and
// `Time`, LoadLastCheck of the settings layer) and passes it in; 0 for either means "never".
bool ReplyCheckNeeded(VendorDatabase& db, int32_t last_check_date, int32_t last_check_time,
                      const Clock& clock = SystemClock());

}  // namespace vl
