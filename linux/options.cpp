#include "linux/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "scene/kinds.h"

namespace quindle {

namespace {

// The choices of the four list settings, made once: the option table
// points into them.
struct TListChoices {
  std::vector<TChoice> grid = ChoicesOf(GridTypes), nodes = ChoicesOf(NodeShapes), links = ChoicesOf(LinkKinds),
                      colors = ChoicesOf(ColorModes);
};

const TListChoices& ListChoices() {
  static const TListChoices choices;
  return choices;
}

TRecordField Byte(std::uint8_t TConfiguration::*field) {
  TRecordField f;
  f.byte = field;
  return f;
}

TSettingOption Count(const char* name, const char* label, std::uint8_t fallback, std::uint8_t TConfiguration::*field) {
  return {name, TValueKind::Integer, limits::CountMin, limits::CountMax, static_cast<double>(fallback), nullptr, 0, label,
          Byte(field)};
}

TSettingOption List(const char* name, const char* label, const std::vector<TChoice>& choices, std::uint8_t fallback,
                   std::uint8_t TConfiguration::*field) {
  return {name,  TValueKind::Choice, 0, 0, static_cast<double>(fallback), choices.data(), static_cast<int>(choices.size()),
          label, Byte(field)};
}

TSettingOption Switch(const char* name, const char* label, std::uint8_t fallback, std::uint8_t TConfiguration::*field) {
  return {name, TValueKind::Switch, 0, 1, fallback != 0 ? 1.0 : 0.0, nullptr, 0, label, Byte(field)};
}

std::vector<TSettingOption> MakeTable() {
  const TListChoices& lists = ListChoices();
  TRecordField color, detail, size;
  color.color = &TConfiguration::NodeColor;
  detail.integer = &TConfiguration::DetailLevel;
  size.real = &TConfiguration::NodeSize;
  return {
      Count("x-count", "Places along X", defaults::XCount, &TConfiguration::XCount),
      Count("y-count", "Places along Y", defaults::YCount, &TConfiguration::YCount),
      Count("z-count", "Places along Z", defaults::ZCount, &TConfiguration::ZCount),
      List("grid", "Grid", lists.grid, defaults::GridType, &TConfiguration::GridType),
      List("nodes", "Node shape", lists.nodes, defaults::NodesType, &TConfiguration::NodesType),
      List("links", "Links", lists.links, defaults::LinksType, &TConfiguration::LinksType),
      List("color-mode", "Node colours", lists.colors, defaults::ColorMode, &TConfiguration::ColorMode),
      {"color", TValueKind::Color, 0, 0xFFFFFF, static_cast<double>(defaults::NodeColor), nullptr, 0, "Node colour",
       color},
      {"detail", TValueKind::Integer, limits::DetailMin, limits::DetailMax, static_cast<double>(defaults::DetailLevel),
       nullptr, 0, "Detail level (slices of the round shapes)", detail},
      {"node-size", TValueKind::Real, limits::NodeSizeStepsMin / 100.0, limits::NodeSizeStepsMax / 100.0,
       defaults::NodeSize, nullptr, 0, "Node size (grid units)", size},
      Switch("fog", "Fog", defaults::UseFog, &TConfiguration::UseFog),
      {"fog-density", TValueKind::Integer, limits::FogDensityMin, limits::FogDensityMax,
       static_cast<double>(defaults::FogDensity), nullptr, 0, "Fog density (percent)", Byte(&TConfiguration::FogDensity)},
      Switch("wireframe", "Wireframe", defaults::Wireframe, &TConfiguration::Wireframe),
      Switch("flat-shading", "Flat shading", defaults::FlatShading, &TConfiguration::FlatShading),
      Switch("separate-groups", "Separated groups of nodes", defaults::SeparateGroups, &TConfiguration::SeparateGroups),
      Switch("random-orientation", "Random node orientation", defaults::RandomOrientation,
             &TConfiguration::RandomOrientation),
  };
}

// The options that are not settings: each row its name, its value's
// placeholder, its help and what it does with the value.
struct THostOption {
  const char* name;
  const char* value;  // the value's placeholder; nullptr: the option takes none
  const char* help;
  // Stores the option; false with the reason (after "--name: ") in error.
  bool (*take)(THostOptions& options, const std::string& value, std::string& error);
};

bool ParseWhole(const std::string& text, long& out);
bool ParseGeometry(const std::string& text, TGeometry& g);
bool ParseVisual(const std::string& text, TVisualRequest& visual);

const THostOption HostOptionTable[] = {
    {"root", nullptr, "draw on $XSCREENSAVER_WINDOW, else on the virtual root, else on the root window",
     [](THostOptions& o, const std::string&, std::string&) { return o.root = true; }},
    {"window-id", "ID", "draw on the window ID (0x... or decimal); wins over --root",
     [](THostOptions& o, const std::string& v, std::string& error) {
       o.windowId = ParseWindowId(v);
       if (!o.windowId) error = "'" + v + "' is not a window id (0x... or decimal)";
       return o.windowId.has_value();
     }},
    {"window", nullptr, "draw in a window of our own, as without --root and --window-id (which win)",
     [](THostOptions& o, const std::string&, std::string&) { return o.window = true; }},
    {"geometry", "WxH+X+Y", "size and place of a window of our own",
     [](THostOptions& o, const std::string& v, std::string& error) {
       if (ParseGeometry(v, o.geometry)) return true;
       error = "'" + v + "' is not WIDTHxHEIGHT, +X+Y or both";
       return false;
     }},
    {"visual", "VISUAL",
     "a window of our own: default, best, a class (TrueColor, ...) or a visual id; "
     "a window given keeps its own",
     [](THostOptions& o, const std::string& v, std::string& error) {
       if (ParseVisual(v, o.visual)) return true;
       error = "'" + v + "' is not default, best, a visual class (StaticGray, GrayScale, StaticColor, "
               "PseudoColor, TrueColor, DirectColor) or a visual id";
       return false;
     }},
    {"install", nullptr, "taken for xscreensaver; nothing to install on a TrueColor GL visual",
     [](THostOptions& o, const std::string&, std::string&) { return o.install = true; }},
    {"mono", nullptr, "taken for xscreensaver; the picture stays in colour",
     [](THostOptions& o, const std::string&, std::string&) { return o.mono = true; }},
    {"pair", nullptr, "taken for xscreensaver's two side-by-side previews; changes nothing",
     [](THostOptions& o, const std::string&, std::string&) { return o.pair = true; }},
    {"fps", nullptr, "show nodes and frames a second in the lower left corner",
     [](THostOptions& o, const std::string&, std::string&) { return o.fps = true; }},
    {"no-fps", nullptr, "no rates shown (the default)",
     [](THostOptions& o, const std::string&, std::string&) {
       o.fps = false;
       return true;
     }},
    {"delay", "MICROSECONDS", "a pause after each node, 0..1000000 (default 0); hold and wipe keep their time",
     [](THostOptions& o, const std::string& v, std::string& error) {
       long n = 0;
       if (ParseWhole(v, n) && n >= 0 && static_cast<unsigned long>(n) <= THostOptions::MaxDelayMicroseconds) {
         o.delayMicroseconds = static_cast<unsigned long>(n);
         return true;
       }
       error = "'" + v + "' is not a whole number from 0 to " + std::to_string(THostOptions::MaxDelayMicroseconds);
       return false;
     }},
    {"display", "NAME", "the X display (default: $DISPLAY)",
     [](THostOptions& o, const std::string& v, std::string&) {
       o.display = v;
       return true;
     }},
    {"record", "FILE",
     "start from a 336-byte settings record of the Windows saver; the settings given apply over it",
     [](THostOptions& o, const std::string& v, std::string& error) {
       if (v.empty()) error = "needs a file name";
       o.record = v;
       return !v.empty();
     }},
    {"verbose", nullptr, "report each structure's phases on stderr",
     [](THostOptions& o, const std::string&, std::string&) { return o.verbose = true; }},
    {"help", nullptr, "print this help and exit",
     [](THostOptions& o, const std::string&, std::string&) { return o.help = true; }},
    {"version", nullptr, "print the version and exit",
     [](THostOptions& o, const std::string&, std::string&) { return o.version = true; }},
};

// The whole text is a decimal integer: an optional sign and digits only.
bool ParseWhole(const std::string& text, long& out) {
  if (text.empty()) return false;
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size() || text.size() - i > 18) return false;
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

std::string ChoiceNames(const TSettingOption& o, const char* lastJoin) {
  std::string names;
  for (int i = 0; i < o.choiceCount; ++i) {
    if (i > 0) names += i + 1 == o.choiceCount ? lastJoin : ", ";
    names += o.choices[i].name;
  }
  return names;
}

// The forms X reads a colour in (XParseColor).
constexpr const char* ColorForms = "a name, #RGB, #RRGGBB, #RRRRGGGGBBBB or rgb:R/G/B";

// What the value must be, for messages: "a whole number from 3 to 30".
std::string Expected(const TSettingOption& o) {
  switch (o.kind) {
    case TValueKind::Integer:
      return "a whole number from " + Number(o.low) + " to " + Number(o.high);
    case TValueKind::Real:
      return "a number from " + Number(o.low) + " to " + Number(o.high);
    case TValueKind::Choice:
      return ChoiceNames(o, " or ");
    case TValueKind::Color:
      return std::string("a colour (") + ColorForms + ")";
    case TValueKind::Switch:
      break;
  }
  return "";
}

bool ParseValue(const TSettingOption& o, const std::string& text, double& value) {
  switch (o.kind) {
    case TValueKind::Integer: {
      long n;
      if (!ParseWhole(text, n) || n < o.low || n > o.high) return false;
      value = static_cast<double>(n);
      return true;
    }
    case TValueKind::Real: {
      double v;
      if (!ParseDecimal(text, v) || v < o.low || v > o.high) return false;
      value = v;
      return true;
    }
    case TValueKind::Choice:
      for (int i = 0; i < o.choiceCount; ++i)
        if (text == o.choices[i].name) {
          value = o.choices[i].code;
          return true;
        }
      return false;
    case TValueKind::Color:
      return true;  // read by the host, as X reads it (ApplySettings)
    case TValueKind::Switch:
      break;
  }
  return false;
}

// X's visual classes, as Xlib numbers them (X.h: StaticGray 0 .. DirectColor 5).
constexpr const char* VisualClassNames[] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor",
                                            "DirectColor"};

bool SameWord(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// default, best, a class name in any case, or a visual id (0x... or decimal).
bool ParseVisual(const std::string& text, TVisualRequest& visual) {
  TVisualRequest v;
  if (SameWord(text, "default")) {
    v.kind = TVisualRequest::Default;
  } else if (SameWord(text, "best")) {
    v.kind = TVisualRequest::Best;
  } else {
    for (int c = 0; c < static_cast<int>(std::size(VisualClassNames)); ++c)
      if (SameWord(text, VisualClassNames[c])) {
        v.kind = TVisualRequest::Class;
        v.visualClass = c;
      }
    if (v.kind == TVisualRequest::Unset) {
      const std::optional<unsigned long> id = ParseWindowId(text);  // the same form as any X id
      if (!id) return false;
      v.kind = TVisualRequest::Id;
      v.id = *id;
    }
  }
  visual = v;
  return true;
}

// [WIDTHxHEIGHT][{+-}X{+-}Y], at least one of the two parts.
bool ParseGeometry(const std::string& text, TGeometry& g) {
  std::size_t i = 0;
  auto digits = [&](int& out) {
    const std::size_t start = i;
    long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 6) v = v * 10 + (text[i++] - '0');
    out = static_cast<int>(v);
    return i > start && !(i < text.size() && text[i] >= '0' && text[i] <= '9');
  };
  TGeometry parsed;
  if (i < text.size() && text[i] != '+' && text[i] != '-') {
    if (!digits(parsed.width) || i >= text.size() || (text[i] != 'x' && text[i] != 'X')) return false;
    ++i;
    if (!digits(parsed.height)) return false;
    if (parsed.width < 1 || parsed.height < 1 || parsed.width > TGeometry::MaxSide || parsed.height > TGeometry::MaxSide)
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

const std::vector<TSettingOption>& SettingOptions() {
  static const std::vector<TSettingOption> table = MakeTable();
  return table;
}

const std::vector<const char*>& HostOptionNames() {
  static const std::vector<const char*> names = [] {
    std::vector<const char*> n;
    for (const THostOption& o : HostOptionTable) n.push_back(o.name);
    return n;
  }();
  return names;
}

bool ParseHostOptions(const std::vector<std::string>& args, THostOptions& options, std::string& error) {
  THostOptions parsed;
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

    const THostOption* host = nullptr;
    for (const THostOption& h : HostOptionTable)
      if (name == h.name) host = &h;
    if (host) {
      std::string v;
      if (host->value && !value(host->value, v)) return false;
      std::string why;
      if (!host->take(parsed, v, why)) {
        error = dashed + (why.rfind("needs", 0) == 0 ? " " : ": ") + why;
        return false;
      }
      continue;
    }

    const TSettingOption* setting = nullptr;
    double switchValue = 1;
    for (const TSettingOption& o : SettingOptions()) {
      if (name == o.name) setting = &o;
      if (o.kind == TValueKind::Switch && name == std::string("no-") + o.name) {
        setting = &o;
        switchValue = 0;
      }
    }
    if (!setting) {
      error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
    if (setting->kind == TValueKind::Switch) {
      parsed.settings.push_back({setting, switchValue, {}});
      continue;
    }
    std::string v;
    if (!value(Expected(*setting).c_str(), v)) return false;
    double number = 0;
    if (!ParseValue(*setting, v, number)) {
      error = dashed + ": '" + v + "' is not " + Expected(*setting);
      return false;
    }
    parsed.settings.push_back({setting, number, setting->kind == TValueKind::Color ? v : std::string()});
  }
  options = parsed;
  return true;
}

void ApplySettings(const THostOptions& options, TConfiguration& record, const TColorReader& readColor,
                   std::vector<std::string>& warnings) {
  for (const THostOptions::Assignment& a : options.settings) {
    const TRecordField& f = a.option->field;
    if (f.byte) record.*f.byte = static_cast<std::uint8_t>(a.value);
    if (f.integer) record.*f.integer = static_cast<std::int32_t>(a.value);
    if (f.real) record.*f.real = a.value;
    if (f.color) {
      const std::optional<ColorRef> c = readColor ? readColor(a.text) : std::nullopt;
      if (c) {
        record.*f.color = *c;
      } else {
        warnings.push_back("--" + std::string(a.option->name) + ": '" + a.text + "' is not a colour X knows (" +
                           ColorForms + "); keeping " +
                           ColorText(record.*f.color));
      }
    }
  }
}

bool ReadRecordFile(const std::string& path, TConfiguration& record, std::string& error) {
  // Opened without waiting (a FIFO's open would wait for a writer), and
  // read only when it is a regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read the settings record " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info = {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = path + (S_ISDIR(info.st_mode) ? " is a folder, not a settings record"
                                          : " is not a regular file, so not a settings record");
    close(fd);
    return false;
  }
  // One byte more than a record, to tell a longer file without reading it all.
  std::vector<char> bytes(ConfigurationSize + 1);
  std::size_t size = 0;
  for (;;) {
    const ssize_t n = read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read the settings record " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    size += static_cast<std::size_t>(n);
    if (n == 0 || size == bytes.size()) break;
  }
  close(fd);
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
    const std::string digits = !text.empty() && text[0] == '+' ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
  }
  if (v == 0 || v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<unsigned long>(v);
}

bool ChooseTarget(const THostOptions& options, const char* screensaverWindow, TDrawTarget& target,
                  std::string& error) {
  if (options.windowId) {
    target = {TTargetKind::Window, *options.windowId};
    return true;
  }
  if (!options.root) {
    target = {TTargetKind::OwnWindow, 0};
    return true;
  }
  if (screensaverWindow && *screensaverWindow) {
    const std::optional<unsigned long> id = ParseWindowId(screensaverWindow);
    if (!id) {
      error = std::string("$XSCREENSAVER_WINDOW is '") + screensaverWindow + "', which is not a window id";
      return false;
    }
    target = {TTargetKind::Window, *id};
    return true;
  }
  target = {TTargetKind::VirtualRoot, 0};
  return true;
}

std::string HelpText() {
  std::vector<THelpRow> rows;
  for (const THostOption& o : HostOptionTable)
    rows.push_back({std::string("--") + o.name + (o.value ? std::string(" ") + o.value : ""), o.help});
  return HelpText(
      "usage: quindle3d [options]\n"
      "Grows three-dimensional structures of nodes and links, one node at a time,\n"
      "for xscreensaver, or in a window of its own to look at (a key or a click\n"
      "ends it there). Every option may be written with one dash or two.\n\n",
      rows);
}

std::string HelpText(const std::string& opening, const std::vector<THelpRow>& hostRows) {
  std::string text = opening;
  // Two columns within 80: the option at 2, its help at 26, wrapped at word
  // ends; an option too wide for its column has its help on the next line.
  constexpr std::size_t HelpColumn = 26, Width = 80;
  auto line = [&text](const std::string& left, const std::string& help) {
    std::string row = "  " + left;
    if (row.size() + 1 > HelpColumn) {
      text += row + "\n";
      row.clear();
    }
    row.resize(HelpColumn, ' ');
    std::size_t at = 0;
    bool first = true;
    while (at < help.size()) {
      std::size_t end = help.size();
      if (HelpColumn + (end - at) > Width) {
        end = help.rfind(' ', at + (Width - HelpColumn));
        if (end == std::string::npos || end <= at) end = help.find(' ', at);
        if (end == std::string::npos) end = help.size();
      }
      if (!first) row = std::string(HelpColumn, ' ');
      text += row + help.substr(at, end - at) + "\n";
      first = false;
      at = end;
      while (at < help.size() && help[at] == ' ') ++at;
    }
  };
  for (const THelpRow& row : hostRows) line(row.option, row.help);
  text += "\nSettings (applied over --record, in order):\n";
  for (const TSettingOption& o : SettingOptions()) {
    const std::string name = std::string("--") + o.name;
    switch (o.kind) {
      case TValueKind::Integer:
      case TValueKind::Real:
        line(name + " " + Number(o.low) + ".." + Number(o.high),
             std::string(o.label) + " (default " + Number(o.fallback) + ")");
        break;
      case TValueKind::Choice: {
        std::string fallback;
        for (int i = 0; i < o.choiceCount; ++i)
          if (o.choices[i].code == o.fallback) fallback = o.choices[i].name;
        line(name + " NAME", std::string(o.label) + ": " + ChoiceNames(o, ", ") + " (default " + fallback + ")");
        break;
      }
      case TValueKind::Color:
        line(name + " COLOUR", std::string(o.label) + " under --color-mode fixed: " +
                                   ColorForms + ", default " +
                                   ColorText(static_cast<ColorRef>(o.fallback)) +
                                   "; one X cannot read is a warning and the default");
        break;
      case TValueKind::Switch:
        line(name + ", --no-" + o.name, std::string(o.label) + (o.fallback != 0 ? " (default on)" : " (default off)"));
        break;
    }
  }
  return text;
}

}  // namespace quindle
