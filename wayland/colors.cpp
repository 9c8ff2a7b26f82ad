/*
 * Turns colour text into a ColorRef with red in the low byte. ReadXColor picks the reader by
 * prefix: '#' and "rgb:" texts are parsed digit by digit, the rest is looked up in the table that
 * the TColorNames constructor fills from a file. Lines and lookups pass through the same
 * lowercasing, so case never matters. Text that cannot be read gives nullopt.
 */
#include "wayland/colors.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace quindle {

namespace {

std::string Lower(const std::string& text) {
  std::string out = text;
  // Through unsigned char, since tolower is undefined for negative values other than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// digits hex digits of text from at, as a number; -1 when one is no digit.
long HexRun(const std::string& text, std::size_t at, std::size_t digits) {
  // The caller makes sure that at + digits stays inside text; nothing is checked here.
  long v = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int d = Hex(text[at + i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

ColorRef FromBytes(long red, long green, long blue) {
  return static_cast<ColorRef>(red) | (static_cast<ColorRef>(green) << 8) | (static_cast<ColorRef>(blue) << 16);
}

// "#" and 3, 6, 9 or 12 digits: each component's digits are its high bits.
std::optional<ColorRef> ReadHash(const std::string& text) {
  // Needs the leading '#': on empty text the subtraction would wrap around.
  const std::size_t n = text.size() - 1;
  if (n == 0 || n % 3 != 0 || n > 12) return std::nullopt;
  const std::size_t each = n / 3;
  long c[3];
  for (int k = 0; k < 3; ++k) {
    c[k] = HexRun(text, 1 + k * each, each);
    if (c[k] < 0) return std::nullopt;
    // To 16 bits with the digits at the top, then the top byte.
    c[k] = (c[k] << (4 * (4 - each))) >> 8;
  }
  return FromBytes(c[0], c[1], c[2]);
}

// "rgb:" and three components of 1..4 digits apart by '/', each scaled.
std::optional<ColorRef> ReadRgb(const std::string& text) {
  long c[3];
  std::size_t at = 4;
  for (int k = 0; k < 3; ++k) {
    // The last component takes all that is left, so a third '/' reaches HexRun and is refused
    // there.
    std::size_t end = k < 2 ? text.find('/', at) : text.size();
    if (end == std::string::npos) return std::nullopt;
    const std::size_t digits = end - at;
    if (digits < 1 || digits > 4) return std::nullopt;
    const long v = HexRun(text, at, digits);
    if (v < 0) return std::nullopt;
    const long top = (1L << (4 * digits)) - 1;
    // Scaled to 16 bits with rounding, then the top byte: "8" gives (8 * 65535 + 7) / 15 = 34952 =
    // 0x8888, so 0x88.
    c[k] = (v * 65535 + top / 2) / top >> 8;
    at = end + 1;
  }
  return FromBytes(c[0], c[1], c[2]);
}

}  // namespace

TColorNames::TColorNames(const std::string& path) {
  std::ifstream file(path);
  if (!file) return;
  loaded_ = true;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '!') continue;
    std::istringstream in(line);
    int r = -1, g = -1, b = -1;
    if (!(in >> r >> g >> b) || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) continue;
    std::string name;
    std::getline(in >> std::ws, name);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    // emplace keeps the first entry when a name comes twice.
    if (!name.empty()) colors_.emplace(Lower(name), FromBytes(r, g, b));
  }
}

std::optional<ColorRef> TColorNames::Find(const std::string& name) const {
  const auto found = colors_.find(Lower(name));
  if (found == colors_.end()) return std::nullopt;
  return found->second;
}

std::optional<ColorRef> ReadXColor(const std::string& text, const TColorNames& names) {
  if (text.empty()) return std::nullopt;
  // A malformed '#' text ends here and is not tried as a name.
  if (text[0] == '#') return ReadHash(text);
  if (text.size() > 4 && Lower(text.substr(0, 4)) == "rgb:") return ReadRgb(text);
  return names.Find(text);
}

}  // namespace quindle
