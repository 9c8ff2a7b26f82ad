// quindle3d's command line: the X11 host's own options, the parser over them
// and the table of settings, and the settings record and drawing target
// they give (and the process-wide choice on battery, which is stored beside
// the record: settings/on_battery.h). Pure: no X11, nothing on the screen, so that all of
// it is tested natively without a display.
//
// Every option has two spellings, -name and --name, as xscreensaver's hacks
// accept; a value is the next argument. A setting given twice takes its last
// value. Every number (counts, detail, size, density, delay, a decimal
// window or visual id) follows the one number rule (settings/numbers.h):
// plain decimal with an optional sign, '+' or '-'; its range decides the
// rest. The settings dialog's description
// (linux/quindle3d.xml) offers every setting option of the table, and a test
// keeps the two in step; it offers no settings record: a control left at
// its default writes nothing, so a record's value would win over what the
// control shows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/config_record.h"
#include "settings/monitors.h"
#include "settings/setting_options.h"

namespace quindle {

// The setting options are the rows of the table of settings that the Unix
// hosts take (settings/setting_options.h: SettingOptions(), those with
// commandLine): box counts, grid, node and link kinds, colour mode and
// colour, detail level, node size, fog and its density, wireframe, flat
// shading, separated groups, random orientation. ClearScreen, SaveWallpaper
// and IgnoreMouse have none: on X the saver draws on black, never touches
// the wallpaper, and input is the caller's business.

// The names the options that are not settings answer to (root, window-id,
// fps, no-fps, ...), for the help and for the test that holds the dialog's
// description against the table.
const std::vector<const char*>& HostOptionNames();

// --visual, as xscreensaver's hacks take it; for a window of our own only
// (a window someone else made keeps its visual).
struct TVisualRequest {
  enum Kind {
    Unset,    // our choice: double-buffered with a depth buffer where there is one
    Default,  // the screen's default visual
    Best,     // the same as Unset
    Class,    // the GL visual of that class (visualClass: X's StaticGray 0 .. DirectColor 5)
    Id,       // that very visual
  };
  Kind kind = Unset;
  int visualClass = 0;
  unsigned long id = 0;
};

// A window of our own: --geometry [WIDTHxHEIGHT][{+-}X{+-}Y]. A negative
// offset counts from the right or bottom edge of the screen, as in X.
struct TGeometry {
  bool hasSize = false, hasPosition = false;
  int width = 0, height = 0;  // 1..MaxSide when hasSize
  int x = 0, y = 0;           // offsets from the edge named by the sign
  bool xFromRight = false, yFromBottom = false;
  static constexpr int MaxSide = 16384;
};

// --monitors: how the root window is used when it spans monitors and is
// drawn on by hand (xscreensaver makes a window per monitor itself): each
// monitor a structure of its own, one structure across them all, or the
// primary's alone with the others black: the Windows saver's ways and
// keywords (settings/monitors.h), each the default here as xscreensaver's
// one copy a monitor is.

struct THostOptions {
  std::optional<unsigned long> windowId;  // --window-id ID
  bool root = false;                      // --root
  bool window = false;                    // --window: a window of our own (without --root or --window-id, anyway)
  TGeometry geometry;                      // --geometry, for a window of our own
  std::string display;                    // --display NAME; empty: $DISPLAY
  std::string record;                     // --record FILE; empty: the defaults
  bool verbose = false;                   // --verbose: each structure's phases on stderr
  bool help = false, version = false;
  TVisualRequest visual;                   // --visual default|best|CLASS|ID
  bool fps = false;                       // --fps / --no-fps: the rates in a corner
  TMonitorsWay monitors = TMonitorsWay::Each;  // --monitors each|across|primary
  // --delay: a pause after each node, in microseconds; the hold and the
  // wipe keep their own timing.
  unsigned long delayMicroseconds = 0;
  static constexpr unsigned long MaxDelayMicroseconds = 1000000;
  // Taken as xscreensaver's hacks take them; nothing to change here: a
  // TrueColor GL visual needs no installed colormap, the picture is in
  // colour wherever it is drawn, and two previews side by side need nothing.
  bool install = false, mono = false, pair = false;

  struct Assignment {
    const TSettingOption* option;
    double value;      // as the option's fallback is written; unused for a colour
    std::string text;  // a colour's text as given
  };
  std::vector<Assignment> settings;  // in command-line order
};

// Parses the arguments after the program name. On the first fault returns
// false with a one-line message (without the program's name) in error.
bool ParseHostOptions(const std::vector<std::string>& args, THostOptions& options, std::string& error);

// Reads a colour as X does (the host gives XParseColor on its display's
// colormap: names from the colour database, #RGB, #RRGGBB, #RRRRGGGGBBBB,
// rgb:R/G/B); nothing when it cannot.
using TColorReader = std::function<std::optional<ColorRef>(const std::string& text)>;

// Writes the settings of the command line into record, in their order. A
// colour that readColor cannot read leaves its field as it was (the
// record's, else the default: "keeping #RRGGBB") and adds one line to warnings (without the
// program's name): the saver still runs, as xscreensaver's hacks treat
// colour resources.
void ApplySettings(const THostOptions& options, TConfiguration& record, const TColorReader& readColor,
                   std::vector<std::string>& warnings);

// A window id as xscreensaver writes it ("0x1A00007", in either case, at
// most 8 hexadecimal digits) or in decimal by the one number rule. Nothing
// for 0, an empty text, trailing junk or a value beyond 32 bits (X ids are
// 29 bits).
std::optional<unsigned long> ParseWindowId(const std::string& text);

// Where the picture goes.
enum class TTargetKind {
  Window,       // a window someone else made: TDrawTarget::window
  VirtualRoot,  // the virtual root (__SWM_VROOT) or else the real root
  OwnWindow,    // a window of our own, to look at
};

struct TDrawTarget {
  TTargetKind kind = TTargetKind::OwnWindow;
  unsigned long window = 0;
};

// --window-id wins over everything, since the settings dialog's preview
// appends it to a command line that already holds --root; else --root draws
// on $XSCREENSAVER_WINDOW (screensaverWindow, null when unset) when set, else
// on the virtual root; with neither, a window of our own. False with a
// message when the variable is set to something that is no window id.
bool ChooseTarget(const THostOptions& options, const char* screensaverWindow, TDrawTarget& target,
                  std::string& error);

// The --help text, from the tables; no line is longer than 80 columns.
std::string HelpText();

// One line of a help text's option column: the option as typed, and what
// it does.
struct THelpRow {
  std::string option;
  std::string help;
};

// A help text of a host that takes the same settings: its opening lines
// as given, its own options, then every setting option of the table; the
// two columns within 80 (the X11 host's HelpText is one).
std::string HelpText(const std::string& opening, const std::vector<THelpRow>& hostRows);

}  // namespace quindle
