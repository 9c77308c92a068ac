/*
 * Keeps the user's registrations and the log of sent requests in the tables `user` and `sent`.
 * Lookups by product name walk `user` from the newest row back, and a row has to be stored by
 * SaveRegistration before CompleteRegistration can fill its blank fields. The two listings of
 * `sent` share one walk that also deletes expired rows, so asking for a list writes to the
 * database. ReplyCheckNeeded only reads the log and weighs it with the last check passed in by the
 * caller.
 */
#include "core/vendordb/registrations.h"

#include <algorithm>

#include "core/vendordb/lower_case.h"
#include "core/vendordb/queries.h"

namespace vl {
namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kCheckInterval = 7200;  // seconds between offered reply checks

int32_t Today(const LocalMoment& now) {
  return DayNumberFromCivil(now.date);
}

// PutText cuts a stored name to the field's width, so the name asked for is cut the same way.
// Otherwise a name longer than the field would not match its own row, and SaveRegistration would
// add another row on each call.
bool IsNamed(const db::Row& row, std::string_view name) {
  const size_t width = static_cast<size_t>(TableDefinition(kUser).fields[0].width);
  return EqualIgnoringCase(row.record.GetText(field::kUserProductName), name.substr(0, width));
}

// The newest row of `user` with the name. False when there is none or the store fails.
bool NewestRegistration(VendorDatabase& db, std::string_view name, db::Row& out) {
  bool found = false;
  // `user` has no key, so order 0 sorts by rowid, and reversed it meets the last added row first.
  // Returning false at the first match ends the walk.
  db.table(kUser).ForEach(0, true, [&](const db::Row& row) {
    if (!IsNamed(row, name)) return true;
    out = row;
    found = true;
    return false;
  });
  return found;
}

// Deletes the rows of `sent` older than the kept days and gives the others in key order.
template <typename Visit>
bool VisitRecentSent(VendorDatabase& db, const Clock& clock, Visit visit) {
  if (!db.IsOpen()) return false;
  db::Table& sent = db.table(kSent);
  // With today at 20000 the limit is 19986: a row of day 19986 stays, one of day 19985 goes. A row
  // with a blank date goes too.
  const int32_t oldest = Today(clock.Now()) - kSentKeepDays;
  // Rowids are collected during the walk and deleted after it, so the select does not step over a
  // table that changes beneath it.
  std::vector<int64_t> old;
  const db::Error rc = sent.ForEach(field::kSentConfirmation, false, [&](const db::Row& row) {
    const std::optional<int32_t> date = row.record.GetDate(field::kSentDate);
    if (!date || *date < oldest)
      old.push_back(row.rowid);
    else if (auto number = ConfirmationNumber::Parse(row.record.GetText(field::kSentConfirmation)))
      visit(SentItem{std::move(*number), row.record.GetNumber(field::kSentVendor).value_or(0)});
    return true;
  });
  // A row that cannot be deleted now is skipped again next time.
  bool deleted = true;
  // Delete stands before `&& deleted` so that it still runs for the remaining rows after one has
  // failed.
  for (int64_t rowid : old)
    deleted = sent.Delete(rowid) == SQLITE_OK && deleted;
  return rc == SQLITE_OK && deleted;
}

// The engine's answer as a Status, with the operation named for the user.
Status Outcome(db::Error rc, std::string_view operation) {
  if (rc == SQLITE_OK) return Ok();
  return MakeError(rc, std::string(operation) + " Error " + std::to_string(rc));
}

constexpr db::Error kClosed = SQLITE_MISUSE;

}  // namespace

Status SaveRegistration(VendorDatabase& db, std::string_view name, std::string_view version,
                        std::string_view serial_number, int32_t service_level) {
  if (!db.IsOpen()) return Outcome(kClosed, "SaveRegistration");
  db::Table& user = db.table(kUser);
  db::Row row(user.def());
  const bool found = NewestRegistration(db, name, row);
  // An existing row was read whole, so its type of support and registration day go back unchanged
  // when Update writes all six fields. A new row leaves both blank for CompleteRegistration.
  db::Record& record = row.record;
  record.PutText(field::kUserProductName, name);
  record.PutText(field::kUserVersion, version);
  record.PutText(field::kUserSerial, serial_number);
  record.PutNumber(field::kUserServiceLevel, service_level);
  return Outcome(found ? user.Update(row.rowid, record) : user.Append(record), "SaveRegistration");
}

Status CompleteRegistration(VendorDatabase& db, std::string_view name, int32_t type_of_support,
                            const Clock& clock) {
  if (!db.IsOpen()) return Outcome(kClosed, "CompleteRegistration");
  db::Table& user = db.table(kUser);
  db::Row row(user.def());
  if (!NewestRegistration(db, name, row)) return Outcome(SQLITE_NOTFOUND, "CompleteRegistration");
  db::Record& record = row.record;
  if (record.IsBlank(field::kUserTypeOfSupport))
    record.PutNumber(field::kUserTypeOfSupport, type_of_support);
  if (record.IsBlank(field::kUserRegDate)) record.PutDate(field::kUserRegDate, Today(clock.Now()));
  return Outcome(user.Update(row.rowid, record), "CompleteRegistration");
}

bool FindRegistration(VendorDatabase& db, std::string_view name, std::string_view version,
                      Registration& out) {
  if (!db.IsOpen()) return false;
  bool found = false;
  db.table(kUser).ForEach(0, true, [&](const db::Row& row) {
    if (!IsNamed(row, name)) return true;
    const db::Record& r = row.record;
    // `out` is filled before the version is compared, so after a full walk without a match it
    // holds the oldest row of the name.
    out.version = r.GetText(field::kUserVersion);
    out.serial_number = r.GetText(field::kUserSerial);
    out.type_of_support = r.GetNumber(field::kUserTypeOfSupport);
    out.service_level = r.GetNumber(field::kUserServiceLevel);
    out.reg_date = r.GetDate(field::kUserRegDate);
    found = version.empty() || EqualIgnoringCase(version, out.version);
    return !found;
  });
  return found;
}

bool HasSentRequests(VendorDatabase& db) {
  int64_t count = 0;
  return db.IsOpen() && db.table(kSent).Count(count) == SQLITE_OK && count > 0;
}

Status RecordSent(VendorDatabase& db, const ConfirmationNumber& confirmation, int32_t vendor_number,
                  const Clock& clock) {
  if (!db.IsOpen()) return Outcome(kClosed, "RecordSent");
  db::Table& sent = db.table(kSent);
  const LocalMoment now = clock.Now();
  db::Record record(sent.def());
  record.PutText(field::kSentConfirmation, confirmation.text());
  record.PutDate(field::kSentDate, Today(now));
  record.PutNumber(field::kSentTime, TimeOfDay(now));
  record.PutNumber(field::kSentVendor, vendor_number);
  // The confirmation number is the key of `sent`, so recording it again overwrites the day, time
  // and vendor of that row.
  return Outcome(sent.AppendOrReplace(record), "RecordSent");
}

Status DeleteSent(VendorDatabase& db, const ConfirmationNumber& confirmation) {
  if (!db.IsOpen()) return Outcome(kClosed, "DeleteSent");
  db::Table& sent = db.table(kSent);
  db::Record key(sent.def());
  if (db::Error rc = key.PutText(field::kSentConfirmation, confirmation.text()); rc != SQLITE_OK)
    return Outcome(rc, "DeleteSent");
  std::optional<int64_t> position;
  const db::Error rc =
      sent.Search(field::kSentConfirmation, key, db::SearchMode::kFirstExact, position);
  if (rc == SQLITE_NOTFOUND) return Ok();
  if (rc != SQLITE_OK) return Outcome(rc, "DeleteSent");
  return Outcome(sent.Delete(*position), "DeleteSent");
}

int ListRecentSent(VendorDatabase& db, std::vector<SentItem>& items, const Clock& clock) {
  items.clear();
  VisitRecentSent(db, clock, [&](SentItem item) { items.push_back(std::move(item)); });
  return static_cast<int>(items.size());
}

VendorGroupChain GroupRecentSentByVendor(VendorDatabase& db, const Clock& clock) {
  VendorGroupChain chain;
  VisitRecentSent(db, clock, [&](SentItem item) {
    // Rows come in confirmation order, and items keep it within their group. Groups stand in
    // reverse order of first appearance: vendors 5, 9, 5 give the chain 9, 5.
    auto group = std::find_if(chain.begin(), chain.end(), [&](const VendorGroup& g) {
      return g.vendor_number == item.vendor_number;
    });
    if (group == chain.end()) {
      const int32_t v = item.vendor_number;
      chain.push_front({v,
                        GetRecordText(db, kVendors, v, field::kVendorName),
                        GetRecordText(db, kPhones, v, field::kPhoneNumber),
                        {}});
      group = chain.begin();
    }
    group->items.push_back(std::move(item));
  });
  return chain;
}

int CountOtherVendorGroups(int32_t vendor_number, const VendorGroupChain& chain) {
  return static_cast<int>(std::count_if(chain.begin(), chain.end(), [&](const VendorGroup& g) {
    return g.vendor_number != vendor_number;
  }));
}

const std::vector<SentItem>* FindVendorGroup(int32_t vendor_number, const VendorGroupChain& chain) {
  for (const VendorGroup& g : chain)
    if (g.vendor_number == vendor_number) return &g.items;
  return nullptr;
}

bool ReplyCheckNeeded(VendorDatabase& db, int32_t last_check_date, int32_t last_check_time,
                      const Clock& clock) {
  if (!HasSentRequests(db) || last_check_date == 0 || last_check_time == 0) return false;
  const LocalMoment now = clock.Now();
  // 64 bits: the stored values come from a file and may be anything.
  const int64_t d = Today(now), t = TimeOfDay(now);
  const int64_t last_d = last_check_date, last_t = last_check_time;
  // A last check yesterday at 23:00 (82800) and now 01:00 (3600) give 3600 - 82800 + 86400 = 7200,
  // which is not yet enough; one second later it is. A last check dated after today meets none of
  // the three cases, so no check is offered.
  const bool old_enough = (last_d == d && t - last_t > kCheckInterval) ||
                          (last_d == d - 1 && t - last_t + kSecondsPerDay > kCheckInterval) ||
                          last_d < d - 1;
  if (!old_enough) return false;
  bool waiting = false;
  db.table(kSent).ForEach(field::kSentConfirmation, false, [&](const db::Row& row) {
    const std::optional<int32_t> sent_day = row.record.GetDate(field::kSentDate);
    const std::optional<int32_t> sent_time = row.record.GetNumber(field::kSentTime);
    // A request sent yesterday counts once the time of day has passed that of its sending: one
    // sent at 15:00 is not waiting at 14:00 today. A blank day does not count, and a blank time
    // matters only for yesterday's rows.
    waiting =
        sent_day && (*sent_day < d - 1 || (*sent_day == d - 1 && sent_time && t > *sent_time));
    return !waiting;
  });
  return waiting;
}

}  // namespace vl
