#include "settings/numbers.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace quindle {

namespace number_rule {

bool SplitWhole(std::string_view text, bool& negative, std::uint64_t& magnitude) {
  std::size_t i = 0;
  const bool minus = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
  if (i == text.size()) return false;
  std::uint64_t m = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Stops before the magnitude would leave 64 bits: no number of digits
    // can wrap it.
    if (m > (UINT64_MAX - digit) / 10) return false;
    m = m * 10 + digit;
  }
  negative = minus;
  magnitude = m;
  return true;
}

}  // namespace number_rule

bool ParseDecimal(std::string_view text, double low, double high, double& value) {
  std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  bool digit = false, point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digit = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  // strtod gives the nearest double, but reads the point the locale names:
  // the text's point becomes that one first. (Not a C++ stream: a locale
  // object brings the whole of the library's locale support into a program,
  // several hundred kilobytes of the .scr.)
  std::string local(text);
  const char* localPoint = std::localeconv()->decimal_point;
  if (localPoint != nullptr && localPoint[0] != '\0' && localPoint[0] != '.') {
    const std::size_t at = local.find('.');
    if (at != std::string::npos) local.replace(at, 1, localPoint);
  }
  char* end = nullptr;
  const double v = std::strtod(local.c_str(), &end);
  if (end != local.c_str() + local.size() || !std::isfinite(v) || v < low || v > high) return false;
  value = v == 0 ? 0.0 : v;  // "-0.0" is 0, as "-0" is: no negative zero stored
  return true;
}

}  // namespace quindle
