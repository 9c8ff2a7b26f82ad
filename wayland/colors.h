// Colours as X reads them, without an X server to ask: the names of X's
// colour database (rgb.txt, read at run time from the file x11-common
// installs) and the numeric forms XParseColor takes. Portable: no Wayland,
// no X11; tested natively.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "settings/config_record.h"

namespace quindle {

// Where Debian's x11-common keeps X's colour database.
constexpr const char* DefaultColorDatabase = "/etc/X11/rgb.txt";

// The named colours of an rgb.txt file: lines "R G B<space>name" with each
// component 0..255; lines starting with '!' and lines that are no such
// triple are skipped. Names are looked up ignoring case, as X does ("Orange"
// is "orange"); the spelled-apart names ("light blue") are entries of their
// own in the file, as in X.
class TColorNames {
 public:
  // An empty table: only the numeric forms read.
  TColorNames() = default;
  // Reads the file; Loaded() says whether it could be read.
  explicit TColorNames(const std::string& path);
  bool Loaded() const { return loaded_; }
  std::optional<ColorRef> Find(const std::string& name) const;

 private:
  std::unordered_map<std::string, ColorRef> colors_;
  bool loaded_ = false;
};

// A colour as XParseColor reads it: a name of the table, or #RGB, #RRGGBB,
// #RRRGGGBBB, #RRRRGGGGBBBB (each component's digits are its high bits: #F00
// is 0xF000 red, so F0 in a byte, as in X), or rgb:R/G/B with one to four
// hex digits a component, each scaled to the full range (rgb:f/8/0 is
// #FF8800). Nothing when the text is none of these. The result is a
// COLORREF: red in the low byte.
std::optional<ColorRef> ReadXColor(const std::string& text, const TColorNames& names);

}  // namespace quindle
