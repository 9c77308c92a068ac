// The five kinds of request. A request file keeps the number (`RequestType` of [UserInfo]), a
// PartHeader its low byte; package names and confirmation numbers carry the letter as their
// fourth character.
//
//   number  letter  type
//   0       P       Support Request (a problem report)
//   1       H       How To Request
//   2       I       Information Request
//   3       F       Customer Feedback
//   4       R       Registration Request
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/names/stored_number.h"

namespace vl {

enum class RequestType : int16_t {
  kProblemReport = 0,
  kHowTo = 1,
  kInformation = 2,
  kFeedback = 3,
  kRegistration = 4,
};

// In number order; keep in step with kRequestTypeLetters.
inline constexpr std::array<RequestType, 5> kRequestTypeList = {
    RequestType::kProblemReport, RequestType::kHowTo, RequestType::kInformation,
    RequestType::kFeedback, RequestType::kRegistration};
inline constexpr std::string_view kRequestTypeLetters = "PHIFR";
static_assert(kRequestTypeLetters.size() == kRequestTypeList.size());

// One of the five; a number read from a file may name none.
constexpr bool IsKnown(RequestType type) {
  return StoredNumber(type) >= 0 &&
         StoredNumber(type) < static_cast<int16_t>(kRequestTypeList.size());
}

// 'P', 'H', 'I', 'F' or 'R'; '\0' for a type that is none of the five.
constexpr char RequestTypeLetter(RequestType type) {
  return IsKnown(type) ? kRequestTypeLetters[static_cast<size_t>(StoredNumber(type))] : '\0';
}

// The transfer protocol's letter for a request of a type that is none of the five; no package
// name carries it.
inline constexpr char kOtherTypeLetter = 'B';
// A letter the protocol's file start may carry: one of the five, or the other type's.
constexpr bool IsProtocolTypeLetter(char letter) {
  return letter != '\0' &&
         (kRequestTypeLetters.find(letter) != std::string_view::npos || letter == kOtherTypeLetter);
}

// The type of a letter in capitals; nothing for any other character.
constexpr std::optional<RequestType> RequestTypeOfLetter(char letter) {
  const size_t at = kRequestTypeLetters.find(letter);
  if (letter == '\0' || at == std::string_view::npos) return std::nullopt;
  return kRequestTypeList[at];
}

}  // namespace vl
