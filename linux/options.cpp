#include "linux/options.h"

#include <cctype>
#include <cstring>
#include <iterator>

#include "settings/numbers.h"

namespace quindle {

namespace {

// The options that are not settings: each row its name, its value's
// placeholder, its help and what it does with the value.
struct THostOption {
  const char* name;
  const char* value;  // the value's placeholder; nullptr: the option takes none
  const char* help;
  // Stores the option; false with the reason (after "--name: ") in error.
  bool (*take)(THostOptions& options, const std::string& value, std::string& error);
};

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
    {"monitors", "WAY",
     "drawing on the root by hand over several monitors: each (a structure on every monitor, the default), "
     "across (one across them all) or primary (the primary's alone, the others black)",
     [](THostOptions& o, const std::string& v, std::string& error) {
       if (MonitorsWayNamed(v.c_str(), o.monitors)) return true;
       error = "'" + v + "' is not";
       for (std::size_t i = 0; i < MonitorsWayCount; ++i)
         error += std::string(i == 0 ? " " : i + 1 == MonitorsWayCount ? " or " : ", ") + MonitorsWays[i].Keyword;
       return false;
     }},
    {"delay", "MICROSECONDS", "a pause after each node, 0..1000000 (default 0); hold and wipe keep their time",
     [](THostOptions& o, const std::string& v, std::string& error) {
       if (ParseWhole(v, 0ul, THostOptions::MaxDelayMicroseconds, o.delayMicroseconds)) return true;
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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The forms X reads a colour in (XParseColor).
constexpr const char* ColorForms = "a name, #RGB, #RRGGBB, #RRRRGGGGBBBB or rgb:R/G/B";

// What the value must be, for messages: "a whole number from 3 to 30"; a
// colour in the forms X reads.
std::string Expected(const TSettingOption& o) {
  return o.kind == TValueKind::Color ? ExpectedValue(o) + " (" + ColorForms + ")" : ExpectedValue(o);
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

    double switchValue = 1;
    const TSettingOption* setting = CommandLineSetting(name, switchValue);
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
    if (!ParseSettingValue(*setting, v, number)) {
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
    if (a.option->kind != TValueKind::Color) {
      SetSetting(record, *a.option, a.value);
      continue;
    }
    const std::optional<ColorRef> c = readColor ? readColor(a.text) : std::nullopt;
    if (c) {
      SetSetting(record, *a.option, *c);
    } else {
      warnings.push_back("--" + std::string(a.option->name) + ": '" + a.text + "' is not a colour X knows (" +
                         ColorForms + "); keeping " + ColorText(static_cast<ColorRef>(SettingValue(record, *a.option))));
    }
  }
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
  } else if (!ParseWhole(text, 1ull, 0xFFFFFFFFull, v)) {
    return std::nullopt;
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
    if (!o.commandLine) continue;
    const std::string name = std::string("--") + o.name;
    switch (o.kind) {
      case TValueKind::Integer:
      case TValueKind::Real:
        line(name + " " + NumberText(o.low) + ".." + NumberText(o.high),
             std::string(o.label) + " (default " + NumberText(o.fallback) + ")");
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
