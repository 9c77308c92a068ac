// Domain values are enum classes whose enumerators carry the numbers the files store (a profile
// number, a word of a header). These two are the one conversion between a value and its number.
// A number that names no enumerator is kept as it is, so that a file read and written again says
// what it said; each enum's own header says how such a value is treated.
#pragma once

#include <type_traits>

namespace vl {

template <typename E>
requires std::is_enum_v<E>
constexpr std::underlying_type_t<E> StoredNumber(E value) {
  return static_cast<std::underlying_type_t<E>>(value);
}

template <typename E>
requires std::is_enum_v<E>
constexpr E FromStoredNumber(std::underlying_type_t<E> number) {
  return static_cast<E>(number);
}

}  // namespace vl
