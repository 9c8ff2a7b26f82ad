#include "linux/options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "scene/kinds.h"

namespace quindle {

namespace {

// A list setting's choices: the kinds of its table by their keywords, then
// "random" when the list has it.
template <class Row>
const std::vector<Choice>& ChoicesOf(const TKindTable<Row>& table) {
  static const std::vector<Choice> choices = [&table] {
    std::vector<Choice> list;
    for (const Row& row : table) list.push_back({row.Keyword, row.Code});
    if (table.RandomCode >= 0) list.push_back({RandomKeyword, static_cast<std::uint8_t>(table.RandomCode)});
    return list;
  }();
  return choices;
}

RecordField Byte(std::uint8_t TConfiguration::*field) {
  RecordField f;
  f.byte = field;
  return f;
}

SettingOption Count(const char* name, const char* label, std::uint8_t fallback, std::uint8_t TConfiguration::*field) {
  return {name, ValueKind::Integer, limits::CountMin, limits::CountMax, static_cast<double>(fallback), nullptr, 0, label,
          Byte(field)};
}

SettingOption List(const char* name, const char* label, const std::vector<Choice>& choices, std::uint8_t fallback,
                   std::uint8_t TConfiguration::*field) {
  return {name,  ValueKind::Choice, 0, 0, static_cast<double>(fallback), choices.data(), static_cast<int>(choices.size()),
          label, Byte(field)};
}

SettingOption Switch(const char* name, const char* label, std::uint8_t fallback, std::uint8_t TConfiguration::*field) {
  return {name, ValueKind::Switch, 0, 1, fallback != 0 ? 1.0 : 0.0, nullptr, 0, label, Byte(field)};
}

std::vector<SettingOption> MakeTable() {
  RecordField color, detail, size;
  color.color = &TConfiguration::NodeColor;
  detail.integer = &TConfiguration::DetailLevel;
  size.real = &TConfiguration::NodeSize;
  return {
      Count("x-count", "Places along X", defaults::XCount, &TConfiguration::XCount),
      Count("y-count", "Places along Y", defaults::YCount, &TConfiguration::YCount),
      Count("z-count", "Places along Z", defaults::ZCount, &TConfiguration::ZCount),
      List("grid", "Grid", ChoicesOf(GridTypes), defaults::GridType, &TConfiguration::GridType),
      List("nodes", "Node shape", ChoicesOf(NodeShapes), defaults::NodesType, &TConfiguration::NodesType),
      List("links", "Links", ChoicesOf(LinkKinds), defaults::LinksType, &TConfiguration::LinksType),
      List("color-mode", "Node colours", ChoicesOf(ColorModes), defaults::ColorMode, &TConfiguration::ColorMode),
      {"color", ValueKind::Color, 0, 0xFFFFFF, static_cast<double>(defaults::NodeColor), nullptr, 0, "Node colour",
       color},
      {"detail", ValueKind::Integer, limits::DetailMin, limits::DetailMax, static_cast<double>(defaults::DetailLevel),
       nullptr, 0, "Detail level (slices of the round shapes)", detail},
      {"node-size", ValueKind::Real, limits::NodeSizeStepsMin / 100.0, limits::NodeSizeStepsMax / 100.0,
       defaults::NodeSize, nullptr, 0, "Node size (grid units)", size},
      Switch("fog", "Fog", defaults::UseFog, &TConfiguration::UseFog),
      {"fog-density", ValueKind::Integer, limits::FogDensityMin, limits::FogDensityMax,
       static_cast<double>(defaults::FogDensity), nullptr, 0, "Fog density (percent)", Byte(&TConfiguration::FogDensity)},
      Switch("wireframe", "Wireframe", defaults::Wireframe, &TConfiguration::Wireframe),
      Switch("flat-shading", "Flat shading", defaults::FlatShading, &TConfiguration::FlatShading),
      Switch("separate-groups", "Separated groups of nodes", defaults::SeparateGroups, &TConfiguration::SeparateGroups),
      Switch("random-orientation", "Random node orientation", defaults::RandomOrientation,
             &TConfiguration::RandomOrientation),
  };
}

// The options that are not settings, each with its value and help.
struct HostOption {
  const char* name;
  const char* value;  // nullptr: no value
  const char* help;
};

constexpr HostOption HostOptionTable[] = {
    {"root", nullptr, "draw on $XSCREENSAVER_WINDOW, else on the virtual root, else on the root window"},
    {"window-id", "ID", "draw on the window ID (0x... or decimal); wins over --root"},
    {"geometry", "WxH+X+Y", "size and place of a window of our own (neither --root nor --window-id)"},
    {"display", "NAME", "the X display (default: $DISPLAY)"},
    {"record", "FILE", "start from a 336-byte settings record instead of the defaults"},
    {"verbose", nullptr, "report each structure's phases on stderr"},
    {"help", nullptr, "print this help and exit"},
    {"version", nullptr, "print the version and exit"},
};

// The whole text is a decimal integer (an optional '-' and digits only).
bool ParseWhole(const std::string& text, long& out) {
  if (text.empty()) return false;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  errno = 0;
  out = std::strtol(text.c_str(), nullptr, 10);
  return errno == 0;
}

// The whole text is a plain decimal number: digits with at most one point
// and an optional sign; no exponent, no hexadecimal, no nan or inf.
bool ParseDecimal(const std::string& text, double& out) {
  std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  bool digit = false, point = false;
  for (std::size_t k = i; k < text.size(); ++k) {
    if (text[k] >= '0' && text[k] <= '9') {
      digit = true;
    } else if (text[k] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  out = std::strtod(text.c_str(), nullptr);
  return std::isfinite(out);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// #RRGGBB to a COLORREF (red in the low byte).
bool ParseColor(const std::string& text, ColorRef& out) {
  if (text.size() != 7 || text[0] != '#') return false;
  int rgb[3];
  for (int c = 0; c < 3; ++c) {
    const int high = HexDigit(text[1 + 2 * c]), low = HexDigit(text[2 + 2 * c]);
    if (high < 0 || low < 0) return false;
    rgb[c] = high * 16 + low;
  }
  out = static_cast<ColorRef>(rgb[0]) | (static_cast<ColorRef>(rgb[1]) << 8) | (static_cast<ColorRef>(rgb[2]) << 16);
  return true;
}

std::string ColorText(ColorRef c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(c & 0xFF), static_cast<unsigned>((c >> 8) & 0xFF),
                static_cast<unsigned>((c >> 16) & 0xFF));
  return text;
}

std::string Number(double v) {
  char text[32];
  if (v == std::floor(v)) {
    std::snprintf(text, sizeof text, "%.0f", v);
  } else {
    std::snprintf(text, sizeof text, "%.2f", v);
  }
  return text;
}

std::string ChoiceNames(const SettingOption& o, const char* lastJoin) {
  std::string names;
  for (int i = 0; i < o.choiceCount; ++i) {
    if (i > 0) names += i + 1 == o.choiceCount ? lastJoin : ", ";
    names += o.choices[i].name;
  }
  return names;
}

// What the value must be, for messages: "a whole number from 3 to 30".
std::string Expected(const SettingOption& o) {
  switch (o.kind) {
    case ValueKind::Integer:
      return "a whole number from " + Number(o.low) + " to " + Number(o.high);
    case ValueKind::Real:
      return "a number from " + Number(o.low) + " to " + Number(o.high);
    case ValueKind::Choice:
      return ChoiceNames(o, " or ");
    case ValueKind::Color:
      return "a colour as #RRGGBB";
    case ValueKind::Switch:
      break;
  }
  return "";
}

bool ParseValue(const SettingOption& o, const std::string& text, double& value) {
  switch (o.kind) {
    case ValueKind::Integer: {
      long n;
      if (!ParseWhole(text, n) || n < o.low || n > o.high) return false;
      value = static_cast<double>(n);
      return true;
    }
    case ValueKind::Real: {
      double v;
      if (!ParseDecimal(text, v) || v < o.low || v > o.high) return false;
      value = v;
      return true;
    }
    case ValueKind::Choice:
      for (int i = 0; i < o.choiceCount; ++i)
        if (text == o.choices[i].name) {
          value = o.choices[i].code;
          return true;
        }
      return false;
    case ValueKind::Color: {
      ColorRef c;
      if (!ParseColor(text, c)) return false;
      value = static_cast<double>(c);
      return true;
    }
    case ValueKind::Switch:
      break;
  }
  return false;
}

// [WIDTHxHEIGHT][{+-}X{+-}Y], at least one of the two parts.
bool ParseGeometry(const std::string& text, Geometry& g) {
  std::size_t i = 0;
  auto digits = [&](int& out) {
    const std::size_t start = i;
    long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 6) v = v * 10 + (text[i++] - '0');
    out = static_cast<int>(v);
    return i > start && !(i < text.size() && text[i] >= '0' && text[i] <= '9');
  };
  Geometry parsed;
  if (i < text.size() && text[i] != '+' && text[i] != '-') {
    if (!digits(parsed.width) || i >= text.size() || (text[i] != 'x' && text[i] != 'X')) return false;
    ++i;
    if (!digits(parsed.height)) return false;
    if (parsed.width < 1 || parsed.height < 1 || parsed.width > Geometry::MaxSide || parsed.height > Geometry::MaxSide)
      return false;
    parsed.hasSize = true;
  }
  if (i < text.size()) {
    parsed.xFromRight = text[i++] == '-';
    if (!digits(parsed.x) || i >= text.size() || (text[i] != '+' && text[i] != '-')) return false;
    parsed.yFromBottom = text[i++] == '-';
    if (!digits(parsed.y)) return false;
    parsed.hasPosition = true;
  }
  if (i != text.size() || (!parsed.hasSize && !parsed.hasPosition)) return false;
  g = parsed;
  return true;
}

}  // namespace

const std::vector<SettingOption>& SettingOptions() {
  static const std::vector<SettingOption> table = MakeTable();
  return table;
}

const std::vector<const char*>& HostOptionNames() {
  static const std::vector<const char*> names = [] {
    std::vector<const char*> n;
    for (const HostOption& o : HostOptionTable) n.push_back(o.name);
    return n;
  }();
  return names;
}

bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& options, std::string& error) {
  HostOptions parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name;
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      name = arg.substr(2);
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
      name = arg.substr(1);
    } else {
      error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
    const std::string dashed = "--" + name;

    // The value of an option that takes one: the next argument.
    auto value = [&](const char* what, std::string& out) {
      if (i + 1 >= args.size()) {
        error = dashed + " needs a value: " + what;
        return false;
      }
      out = args[++i];
      return true;
    };

    const HostOption* host = nullptr;
    for (const HostOption& h : HostOptionTable)
      if (name == h.name) host = &h;
    if (host) {
      std::string v;
      if (host->value && !value(host->value, v)) return false;
      if (name == "root") {
        parsed.root = true;
      } else if (name == "window-id") {
        parsed.windowId = ParseWindowId(v);
        if (!parsed.windowId) {
          error = dashed + ": '" + v + "' is not a window id (0x... or decimal)";
          return false;
        }
      } else if (name == "geometry") {
        if (!ParseGeometry(v, parsed.geometry)) {
          error = dashed + ": '" + v + "' is not WIDTHxHEIGHT, +X+Y or both";
          return false;
        }
      } else if (name == "display") {
        parsed.display = v;
      } else if (name == "record") {
        if (v.empty()) {
          error = dashed + " needs a file name";
          return false;
        }
        parsed.record = v;
      } else if (name == "verbose") {
        parsed.verbose = true;
      } else if (name == "help") {
        parsed.help = true;
      } else if (name == "version") {
        parsed.version = true;
      }
      continue;
    }

    const SettingOption* setting = nullptr;
    double switchValue = 1;
    for (const SettingOption& o : SettingOptions()) {
      if (name == o.name) setting = &o;
      if (o.kind == ValueKind::Switch && name == std::string("no-") + o.name) {
        setting = &o;
        switchValue = 0;
      }
    }
    if (!setting) {
      error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
    if (setting->kind == ValueKind::Switch) {
      parsed.settings.push_back({setting, switchValue});
      continue;
    }
    std::string v;
    if (!value(Expected(*setting).c_str(), v)) return false;
    double number = 0;
    if (!ParseValue(*setting, v, number)) {
      error = dashed + ": '" + v + "' is not " + Expected(*setting);
      return false;
    }
    parsed.settings.push_back({setting, number});
  }
  options = parsed;
  return true;
}

void ApplySettings(const HostOptions& options, TConfiguration& record) {
  for (const HostOptions::Assignment& a : options.settings) {
    const RecordField& f = a.option->field;
    if (f.byte) record.*f.byte = static_cast<std::uint8_t>(a.value);
    if (f.integer) record.*f.integer = static_cast<std::int32_t>(a.value);
    if (f.color) record.*f.color = static_cast<ColorRef>(a.value);
    if (f.real) record.*f.real = a.value;
  }
}

bool ReadRecordFile(const std::string& path, TConfiguration& record, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read the settings record " + path + ": " + std::strerror(errno);
    return false;
  }
  // One byte more than a record, to tell a longer file without reading it all.
  std::vector<char> bytes(ConfigurationSize + 1);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const auto size = static_cast<std::size_t>(file.gcount());
  if (file.bad()) {
    error = "cannot read the settings record " + path;
    return false;
  }
  if (size != ConfigurationSize) {
    error = path + ": a settings record is " + std::to_string(ConfigurationSize) + " bytes, this file has " +
            (size > ConfigurationSize ? "more" : std::to_string(size));
    return false;
  }
  std::memcpy(&record, bytes.data(), ConfigurationSize);
  return true;
}

std::optional<unsigned long> ParseWindowId(const std::string& text) {
  unsigned long long v = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (text.size() > 2 + 8) return std::nullopt;
    for (std::size_t i = 2; i < text.size(); ++i) {
      const int d = HexDigit(text[i]);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(d);
    }
  } else {
    if (text.empty() || text.size() > 10) return std::nullopt;
    for (const char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
  }
  if (v == 0 || v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<unsigned long>(v);
}

bool ChooseTarget(const HostOptions& options, const char* screensaverWindow, DrawTarget& target,
                  std::string& error) {
  if (options.windowId) {
    target = {TargetKind::Window, *options.windowId};
    return true;
  }
  if (!options.root) {
    target = {TargetKind::OwnWindow, 0};
    return true;
  }
  if (screensaverWindow && *screensaverWindow) {
    const std::optional<unsigned long> id = ParseWindowId(screensaverWindow);
    if (!id) {
      error = std::string("$XSCREENSAVER_WINDOW is '") + screensaverWindow + "', which is not a window id";
      return false;
    }
    target = {TargetKind::Window, *id};
    return true;
  }
  target = {TargetKind::VirtualRoot, 0};
  return true;
}

std::string HelpText() {
  std::string text =
      "usage: quindle3d [options]\n"
      "Grows three-dimensional structures of nodes and links, one node at a time,\n"
      "for xscreensaver, or in a window of its own to look at (a key or a click\n"
      "ends it there). Every option may be written with one dash or two.\n\n";
  auto line = [&text](const std::string& left, const std::string& help) {
    char row[512];
    std::snprintf(row, sizeof row, "  %-28s %s\n", left.c_str(), help.c_str());
    text += row;
  };
  for (const HostOption& o : HostOptionTable)
    line(std::string("--") + o.name + (o.value ? std::string(" ") + o.value : ""), o.help);
  text += "\nSettings (applied after --record, in order):\n";
  for (const SettingOption& o : SettingOptions()) {
    const std::string name = std::string("--") + o.name;
    switch (o.kind) {
      case ValueKind::Integer:
      case ValueKind::Real:
        line(name + " " + Number(o.low) + ".." + Number(o.high),
             std::string(o.label) + " (default " + Number(o.fallback) + ")");
        break;
      case ValueKind::Choice: {
        std::string fallback;
        for (int i = 0; i < o.choiceCount; ++i)
          if (o.choices[i].code == o.fallback) fallback = o.choices[i].name;
        line(name + " NAME", std::string(o.label) + ": " + ChoiceNames(o, ", ") + " (default " + fallback + ")");
        break;
      }
      case ValueKind::Color:
        line(name + " #RRGGBB",
             std::string(o.label) + " under --color-mode fixed (default " +
                 ColorText(static_cast<ColorRef>(o.fallback)) + ")");
        break;
      case ValueKind::Switch:
        line(name + ", --no-" + o.name, std::string(o.label) + (o.fallback != 0 ? " (default on)" : " (default off)"));
        break;
    }
  }
  return text;
}

}  // namespace quindle
