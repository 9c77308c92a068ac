// The numbered 8.3 name of a request's DiagnosticFile: "%c%c%c%c-%03d.%c%c%c" from
//
//   Y    the last digit of the year
//   M D  month and day, one character each of kNameDigits ("A" is October, "V" the 31st)
//   K    the request type's letter (core/names/request_type.h)
//   NNN  a sequence number, one above the largest already in the directory for the same Y M D K
//        and EEE (1 when there is none)
//   EEE  the low 16 bits of the vendor's code in base 36 with kNameDigits, most significant first
//        (values of 46656 or more lose their high digit)
//
// Names stay 12 characters up to 999 files of one kind per day and vendor; the 1000th is
// "6AVP-1000.02S" and the count goes on from the longest such names, so numbers never repeat.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/names/request_type.h"
#include "core/platform/clock.h"

namespace vl {

inline constexpr std::string_view kNameDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The name (without directory) for a request of `request_type` (one of the five, else "") to
// the vendor with `vendor_code`, numbered after the files already in `directory`. It never names
// anything that exists there; "" when the numbers have run out (beyond 999999999).
std::string MakeNumberedName(const std::string& directory, RequestType request_type,
                             int32_t vendor_code, const Clock& clock = SystemClock());

}  // namespace vl
