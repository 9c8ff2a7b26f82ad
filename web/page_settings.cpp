#include "web/page_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "scene/kinds.h"

namespace quindle {

namespace {

template <class Row>
std::vector<TPageChoice> ChoicesOf(const TKindTable<Row>& table) {
  std::vector<TPageChoice> choices;
  for (const Row& row : table) choices.push_back({row.Keyword, row.Code, row.Label});
  if (table.RandomCode >= 0) choices.push_back({RandomKeyword, table.RandomCode, RandomLabel});
  return choices;
}

std::uint8_t StoredByte(double v) {
  if (!(v >= 0)) return 0;
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

template <std::uint8_t TConfiguration::*field>
void StoreByte(TConfiguration& r, double v) {
  r.*field = StoredByte(v);
}

constexpr const char* NoDesktop =
    "A browser shows no desktop: the backdrop is black either way, as on Linux.";

TPageSetting Row(const char* name, TPageKind kind, double low, double high, double step, double fallback,
                 const char* label, const char* unit, void (*store)(TConfiguration&, double),
                 double (*value)(const TSceneSettings&)) {
  return {name, kind, low, high, step, fallback, {}, label, false, unit, "", store, value};
}

TPageSetting Switch(const char* name, std::uint8_t fallback, const char* label, void (*store)(TConfiguration&, double),
                    double (*value)(const TSceneSettings&), bool inverted = false, const char* note = "") {
  TPageSetting s = Row(name, TPageKind::Switch, 0, 1, 1, fallback != 0 ? 1 : 0, label, "", store, value);
  s.Inverted = inverted;
  s.Note = note;
  return s;
}

template <class Row_>
TPageSetting List(const char* name, const TKindTable<Row_>& table, std::uint8_t fallback, const char* label,
                  void (*store)(TConfiguration&, double), double (*value)(const TSceneSettings&)) {
  TPageSetting s = Row(name, TPageKind::Choice, 0, table.MaxCode(), 1, fallback, label, "", store, value);
  s.Choices = ChoicesOf(table);
  return s;
}

std::vector<TPageSetting> MakeTable() {
  using S = TSceneSettings;
  using C = TConfiguration;
  return {
      Row("x-count", TPageKind::Integer, limits::CountMin, limits::CountMax, 1, defaults::XCount, "Along &X:", "places",
          StoreByte<&C::XCount>, [](const S& s) { return double(s.XCount); }),
      Row("y-count", TPageKind::Integer, limits::CountMin, limits::CountMax, 1, defaults::YCount, "Along &Y:", "places",
          StoreByte<&C::YCount>, [](const S& s) { return double(s.YCount); }),
      Row("z-count", TPageKind::Integer, limits::CountMin, limits::CountMax, 1, defaults::ZCount, "Along &Z:", "places",
          StoreByte<&C::ZCount>, [](const S& s) { return double(s.ZCount); }),
      List("grid", GridTypes, defaults::GridType, "&Quindle Type:", StoreByte<&C::GridType>,
           [](const S& s) { return double(s.GridType); }),
      List("nodes", NodeShapes, defaults::NodesType, "&Nodes Type:", StoreByte<&C::NodesType>,
           [](const S& s) { return double(s.NodesType); }),
      List("links", LinkKinds, defaults::LinksType, "Lin&ks Type:", StoreByte<&C::LinksType>,
           [](const S& s) { return double(s.LinksType); }),
      List("color-mode", ColorModes, defaults::ColorMode, "Nodes Color", StoreByte<&C::ColorMode>,
           [](const S& s) { return double(s.ColorMode); }),
      Row("color", TPageKind::Color, 0, 0xFFFFFF, 1, defaults::NodeColor, "C&hoose", "",
          [](C& r, double v) { r.NodeColor = static_cast<ColorRef>(v) & 0xFFFFFF; },
          [](const S& s) { return double(s.NodeColor & 0xFFFFFF); }),
      Switch("wireframe", defaults::Wireframe, "&Solid Graphics", StoreByte<&C::Wireframe>,
             [](const S& s) { return s.Wireframe ? 1.0 : 0.0; }, true),
      Switch("flat-shading", defaults::FlatShading, "S&mooth Shading", StoreByte<&C::FlatShading>,
             [](const S& s) { return s.FlatShading ? 1.0 : 0.0; }, true),
      Row("detail", TPageKind::Integer, limits::DetailMin, limits::DetailMax, 1, defaults::DetailLevel,
          "&Detail Level:", "slices",
          [](C& r, double v) {
            r.DetailLevel = !(v == v) ? 0
                            : v > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                            : v < std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::min()
                                                                            : static_cast<std::int32_t>(v);
          },
          [](const S& s) { return double(s.DetailLevel); }),
      Switch("clear-screen", defaults::ClearScreen, "Cl&ear Screen", StoreByte<&C::ClearScreen>,
             [](const S& s) { return s.ClearScreen ? 1.0 : 0.0; }, false, NoDesktop),
      Switch("save-wallpaper", defaults::SaveWallpaper, "Save Final Image as &Wallpaper", StoreByte<&C::SaveWallpaper>,
             [](const S& s) { return s.SaveWallpaper ? 1.0 : 0.0; }, false,
             "Each finished picture is offered as a PNG download instead."),
      Switch("ignore-mouse", defaults::IgnoreMouse, "Ignore Mouse Movements", StoreByte<&C::IgnoreMouse>,
             [](const S& s) { return s.IgnoreMouse ? 1.0 : 0.0; }, false,
             "The page never stops on the mouse: it has nothing to ignore."),
      Switch("separate-groups", defaults::SeparateGroups, "Separated Gro&ups of Nodes", StoreByte<&C::SeparateGroups>,
             [](const S& s) { return s.SeparateGroups ? 1.0 : 0.0; }),
      Switch("random-orientation", defaults::RandomOrientation, "Random Node Orien&tation",
             StoreByte<&C::RandomOrientation>, [](const S& s) { return s.RandomOrientation ? 1.0 : 0.0; }),
      Switch("fog", defaults::UseFog, "Use Fog", StoreByte<&C::UseFog>, [](const S& s) { return s.UseFog ? 1.0 : 0.0; }),
      Row("fog-density", TPageKind::Integer, limits::FogDensityMin, limits::FogDensityMax, 1, defaults::FogDensity,
          "Density:", "percent", StoreByte<&C::FogDensity>, [](const S& s) { return double(s.FogDensity); }),
      Row("node-size", TPageKind::Real, limits::NodeSizeStepsMin / 100.0, limits::NodeSizeStepsMax / 100.0, 0.01,
          defaults::NodeSize, "Node Size:", "grid units", [](C& r, double v) { r.NodeSize = v; },
          [](const S& s) { return s.NodeSize; }),
  };
}

std::string Shown(const char* label) {
  std::string text;
  for (const char* c = label; *c; ++c)
    if (*c != '&' || c[1] == '&') text += *c == '&' ? *++c : *c;
  return text;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A number as JSON and an address write it: whole numbers without a
// fraction, others with up to 17 significant digits (exact round trip).
std::string Number(double v) {
  char buf[32];
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%.17g", v);
    // The shortest text that reads back the same.
    for (int digits = 1; digits <= 17; ++digits) {
      char shorter[32];
      std::snprintf(shorter, sizeof shorter, "%.*g", digits, v);
      if (std::strtod(shorter, nullptr) == v) {
        std::snprintf(buf, sizeof buf, "%s", shorter);
        break;
      }
    }
  }
  return buf;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// A decimal number, the whole text (no blanks, no hex, no inf or nan words).
bool ParseNumber(std::string_view text, double& out) {
  if (text.empty() || text.size() > 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  const std::string s(text);
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return false;
  out = v;  // an overflow reads as an infinity: clamped like one
  return true;
}

}  // namespace

const std::vector<TPageSetting>& PageSettings() {
  static const std::vector<TPageSetting> table = MakeTable();
  return table;
}

const TPageSetting* FindPageSetting(std::string_view name) {
  for (const TPageSetting& s : PageSettings())
    if (name == s.Name) return &s;
  return nullptr;
}

bool ParsePageValue(const TPageSetting& setting, std::string_view text, double& value) {
  switch (setting.Kind) {
    case TPageKind::Integer:
    case TPageKind::Real:
      return ParseNumber(text, value);
    case TPageKind::Choice: {
      for (const TPageChoice& c : setting.Choices)
        if (text == c.Keyword) {
          value = c.Code;
          return true;
        }
      // A stored code, known or not: Bounded decides.
      double code;
      if (!ParseNumber(text, code) || code != std::floor(code)) return false;
      value = code;
      return true;
    }
    case TPageKind::Color: {
      if (!text.empty() && text[0] == '#') text.remove_prefix(1);
      if (text.size() != 6) return false;
      unsigned rgb = 0;
      for (const char c : text) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        rgb = rgb * 16 + static_cast<unsigned>(d);
      }
      // #RRGGBB, red first, as a COLORREF 0x00BBGGRR.
      value = static_cast<double>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
      return true;
    }
    case TPageKind::Switch:
      if (text == "1" || text == "on" || text == "true" || text == "yes") {
        value = 1;
        return true;
      }
      if (text == "0" || text == "off" || text == "false" || text == "no") {
        value = 0;
        return true;
      }
      // A number, stored as the record's byte: nonzero is on.
      return ParseNumber(text, value);
  }
  return false;
}

TPageAddress ReadAddress(std::string_view query) {
  TPageAddress address{DefaultConfiguration(), std::nullopt};
  if (!query.empty() && query[0] == '?') query.remove_prefix(1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    const std::string name = Unescaped(pair.substr(0, eq));
    const std::string text = eq == std::string_view::npos ? std::string() : Unescaped(pair.substr(eq + 1));
    if (name == "seed") {
      if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) continue;
      errno = 0;
      const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
      if (errno == 0) address.Seed = n;
      continue;
    }
    const TPageSetting* setting = FindPageSetting(name);
    double value;
    if (setting != nullptr && ParsePageValue(*setting, text, value)) setting->Store(address.Record, value);
  }
  return address;
}

std::string AddressOf(const TSceneSettings& settings, const std::optional<std::uint64_t>& seed) {
  std::string out;
  auto add = [&out](const std::string& name, const std::string& value) {
    out += (out.empty() ? "" : "&") + name + "=" + value;
  };
  for (const TPageSetting& s : PageSettings()) {
    const double v = s.Value(settings);
    if (v == s.Fallback) continue;
    if (s.Kind == TPageKind::Choice) {
      std::string word = Number(v);
      for (const TPageChoice& c : s.Choices)
        if (c.Code == v) word = c.Keyword;
      add(s.Name, word);
    } else if (s.Kind == TPageKind::Color) {
      const auto c = static_cast<ColorRef>(v);
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
      add(s.Name, hex);
    } else {
      add(s.Name, Number(v));
    }
  }
  if (seed) add("seed", std::to_string(*seed));
  return out;
}

std::string SchemaJson() {
  static const char* const kinds[] = {"integer", "real", "choice", "color", "switch"};
  std::string out = "[";
  for (const TPageSetting& s : PageSettings()) {
    if (out.size() > 1) out += ",";
    out += "{\"name\":" + Quoted(s.Name) + ",\"kind\":" + Quoted(kinds[static_cast<int>(s.Kind)]) +
           ",\"label\":" + Quoted(Shown(s.DialogLabel)) + ",\"low\":" + Number(s.Low) + ",\"high\":" +
           Number(s.High) + ",\"step\":" + Number(s.Step) + ",\"default\":" + Number(s.Fallback) +
           ",\"unit\":" + Quoted(s.Unit) + ",\"note\":" + Quoted(s.Note) +
           ",\"inverted\":" + (s.Inverted ? "true" : "false") + ",\"choices\":[";
    for (std::size_t i = 0; i < s.Choices.size(); ++i) {
      const TPageChoice& c = s.Choices[i];
      out += std::string(i ? "," : "") + "{\"keyword\":" + Quoted(c.Keyword) + ",\"code\":" + Number(c.Code) +
             ",\"label\":" + Quoted(Shown(c.Label)) + "}";
    }
    out += "]}";
  }
  return out + "]";
}

std::string ValuesJson(const TSceneSettings& settings) {
  std::string out = "{";
  for (const TPageSetting& s : PageSettings()) {
    if (out.size() > 1) out += ",";
    out += Quoted(s.Name) + ":" + Number(s.Value(settings));
  }
  return out + "}";
}

}  // namespace quindle
