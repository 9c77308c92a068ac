// The outbox: requests the user chose to "Send Later". Each waits in the Data directory as its
// package, under its numbered name with the unsent mark, and is named in OUTBOX.INI beside it, in
// the order the requests were put there. A connection run sends them first, oldest first
// (core/sending/connection_run.h); a request sent leaves the outbox, one that fails stays with the
// reason.
//
// OUTBOX.INI, an initialisation file written atomically, one section per waiting package:
//
//   [6AVP-001.007]        the package's name in Data
//   Type=0                RequestType, whose letter the send gives the service
//   Vendor=7              the vendor number
//   VendorName=Northwind  for the lists that show it
//   Queued=01/04/2027 @ 9:30
//   Attempts=2            sends tried and failed
//   LastError=...         why the last one failed (one line)
//
// A section whose package is no longer in Data names nothing to send: it is dropped when the
// outbox is next written. A section whose name is not a plain package name is never used as a
// path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/clock.h"
#include "core/platform/result.h"
#include "core/request/request_package.h"
#include "core/request/support_request.h"

namespace vl {

inline constexpr std::string_view kOutboxFileName = "OUTBOX.INI";
// Held (flock) while waiting requests are sent, so that two runs never send the same one at once.
inline constexpr std::string_view kOutboxLockName = "OUTBOX.LCK";
// The status a waiting package shows in the list of previous requests.
inline constexpr std::string_view kWaitingStatus = "Waiting";

struct WaitingRequest {
  std::string name;  // of the package in Data
  RequestType request_type = RequestType::kProblemReport;
  int32_t vendor_number = 0;
  std::string vendor;
  std::string queued;
  int attempts = 0;
  std::string last_error;
};

// The waiting requests of `data_directory`, oldest first, each with its package in place.
std::vector<WaitingRequest> LoadOutbox(const std::string& data_directory);
size_t CountWaiting(const std::string& data_directory);
bool IsWaiting(const std::string& data_directory, std::string_view name);

// Replaces OUTBOX.INI with `waiting` (removing it when nothing waits). The error's code is the
// errno of the cause, its message names the file.
[[nodiscard]] Status SaveOutbox(const std::string& data_directory,
                                const std::vector<WaitingRequest>& waiting);
// Puts `request` last (or updates it where it already waits); a name that is no package's is
// refused (EINVAL).
[[nodiscard]] Status AddToOutbox(const std::string& data_directory, const WaitingRequest& request);
// Takes the package out of the outbox; the package itself stays in Data, as a saved request.
[[nodiscard]] Status RemoveFromOutbox(const std::string& data_directory, std::string_view name);

// The name of the request's package when it is one waiting in the outbox (a waiting request
// reopened, or just put there); empty otherwise.
std::string WaitingPackageOf(const SupportRequest& request);

inline constexpr std::string_view kOutboxNotWritten =
    "The request could not be put in the outbox: OUTBOX.INI in the Data directory could not be "
    "written. It was saved as a request that has not been sent.";

// "Send Later": the request's package is built in the Data directory (as Save builds it, under its
// numbered name with the unsent mark) and joins the outbox last. A package that cannot join it
// stays as a saved request, and the result fails with kOutboxNotWritten.
[[nodiscard]] Status SendLater(SupportRequest& request, std::string_view excerpt,
                               PackageHooks& hooks, const Clock& clock = SystemClock());

// The lock of the outbox, held from a successful TryLock until destruction.
class OutboxLock {
 public:
  explicit OutboxLock(const std::string& data_directory);
  ~OutboxLock();
  OutboxLock(const OutboxLock&) = delete;
  OutboxLock& operator=(const OutboxLock&) = delete;
  // False when another run holds it (or it cannot be made).
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace vl
