// The one rule for a number typed anywhere: quindle3d's and quindle-grow's
// options, the Windows command line's preview handle (/p HWND), the
// environment's seed. A number means the same wherever it is typed:
//
//  - the whole text is the number: nothing before or after it, not even a
//    blank, a tab or a new line;
//  - an optional sign, '+' or '-', then one or more ASCII digits 0-9;
//    leading zeros are ordinary digits ("007" is 7, never octal; "-0" is 0),
//    however many there are;
//  - no hexadecimal ("0x10"), no exponent ("1e3"), no digit grouping
//    ("1,000", "1_000"), no digits but 0-9, no second sign;
//  - a number outside the range its reader asks for is refused, however
//    many digits it has: never wrapped, never clamped; the widest range is
//    the type's own;
//  - a decimal number (ParseDecimal) is the same with at most one point '.'
//    before, among or after the digits (".5", "5.", "0.25"), and at least
//    one digit; still no exponent, no "nan" or "inf". It is read as the
//    nearest double whatever the locale says about decimal points.
//
// A reader that refuses leaves its output alone. Windows' screen-saver host
// writes the preview handle as a plain decimal number, which this rule
// reads as written. Portable: no I/O, no exceptions; the locale plays no
// part.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

namespace quindle {

namespace number_rule {
// The rule's grammar for whole numbers: the sign and the magnitude; false
// for a text that is no number, or whose magnitude is beyond 2^64 - 1.
bool SplitWhole(std::string_view text, bool& negative, std::uint64_t& magnitude);
}  // namespace number_rule

// A whole number in low..high (both included) into value; false, value
// untouched, for a text the rule refuses or a number outside the range.
template <class T>
bool ParseWhole(std::string_view text, T low, T high, T& value) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "a whole number reads into an integer type");
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (!number_rule::SplitWhole(text, negative, magnitude)) return false;
  T v;
  if (negative && magnitude != 0) {
    if constexpr (std::is_unsigned_v<T>) {
      return false;
    } else {
      if (low >= 0) return false;
      // |low| without overflowing T: -(low + 1) + 1, in 64 bits.
      const std::uint64_t most = static_cast<std::uint64_t>(-(low + 1)) + 1;
      if (magnitude > most) return false;
      v = static_cast<T>(-static_cast<std::int64_t>(magnitude - 1) - 1);
    }
  } else {
    if (high < 0 || magnitude > static_cast<std::uint64_t>(high)) return false;
    v = static_cast<T>(magnitude);
  }
  if (v < low || v > high) return false;
  value = v;
  return true;
}

// The same over the whole range of T.
template <class T>
bool ParseWhole(std::string_view text, T& value) {
  return ParseWhole(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), value);
}

// A decimal number in low..high (both included) into value; false, value
// untouched, for a text the rule refuses or a number outside the range.
bool ParseDecimal(std::string_view text, double low, double high, double& value);

}  // namespace quindle
