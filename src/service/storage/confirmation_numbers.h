// The confirmation numbers the service issues, whatever holds the records: 8.3 names
// YMDKNNNN.EEE, so that the type letter K stands fourth as in the package names
// (core/diagnostics/package_name.h) and the fifth character is never the '-' that marks a package
// not sent.
//
//   Y M D   the service's local date: the year's last digit, the month and the day in the
//           package names' digits (1-9, A-V)
//   K       the request type letter
//   NNNN    a sequence number, unique among the numbers of the same Y M D K and EEE (NumberText)
//   EEE     the vendor's number in three base-36 digits, as in the package names
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "core/names/confirmation_number.h"

namespace vl::service {

// Y M D K and EEE of the numbers of `letter` and `vendor` on the local day of `when`: the seven
// characters a sequence number completes.
std::string ConfirmationStem(char letter, uint16_t vendor, std::time_t when);

// The four characters of a sequence number: base 36 with the digits 0-9 and A-Z, "0001" to
// "ZZZZ". Empty beyond.
std::string NumberText(int sequence);
inline constexpr int kMaxSequence = 36 * 36 * 36 * 36 - 1;

// The number of `sequence` under `stem`; none when the sequence is beyond kMaxSequence or the
// stem makes no confirmation number (a letter that is no request type's).
std::optional<ConfirmationNumber> ConfirmationNumberOf(std::string_view stem, int sequence);

}  // namespace vl::service
