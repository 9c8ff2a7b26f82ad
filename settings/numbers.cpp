#include "settings/numbers.h"

#include <cmath>
#include <locale>
#include <sstream>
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
  // The C++ stream in the classic locale reads the point as a point
  // whatever the program's locale is, and gives the nearest double.
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  double v = 0;
  in >> v;
  if (in.fail() || !std::isfinite(v) || v < low || v > high) return false;
  value = v == 0 ? 0.0 : v;  // "-0.0" is 0, as "-0" is: no negative zero stored
  return true;
}

}  // namespace quindle
