// quindle3d's command line: the option table, the parser, and the settings
// record and drawing target they give. Pure: no X11, no globals, nothing on
// the screen, so that all of it is tested natively without a display.
//
// Every option has two spellings, -name and --name, as xscreensaver's hacks
// accept; a value is the next argument. A setting given twice takes its last
// value. Every number (counts, detail, size, density, delay, a decimal
// window or visual id) is plain decimal with an optional sign, '+' or '-';
// its range decides the rest. The settings dialog's description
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

#include "scene/kinds.h"
#include "settings/config_record.h"

namespace quindle {

// What a setting option takes after its name.
enum class TValueKind {
  Integer,  // a whole decimal number in [low, high]
  Real,     // a decimal number in [low, high]
  Choice,   // one of the option's choice names
  Color,    // any text: read as X reads colours, by the host (ApplySettings)
  Switch,   // nothing: --name sets the field to 1, --no-name to 0
};

// One item of a list setting, from the list's table of kinds (scene/kinds.h).
struct TChoice {
  const char* name;   // on the command line: the kind's keyword
  std::uint8_t code;  // the record's code
};

// The field of the settings record that an option writes: exactly one of
// the members is set, by the field's type.
// A list setting's choices: the kinds of its table by their keywords, in
// the table's order, then "random" when the list has it.
template <class Row>
std::vector<TChoice> ChoicesOf(const TKindTable<Row>& table) {
  std::vector<TChoice> list;
  for (const Row& row : table) list.push_back({row.Keyword, row.Code});
  if (table.RandomCode >= 0) list.push_back({RandomKeyword, static_cast<std::uint8_t>(table.RandomCode)});
  return list;
}

struct TRecordField {
  std::uint8_t TConfiguration::*byte = nullptr;   // counts, codes, switches, percent
  std::int32_t TConfiguration::*integer = nullptr;
  ColorRef TConfiguration::*color = nullptr;
  double TConfiguration::*real = nullptr;
};

// One row of the table. Ranges and defaults come from limits:: and
// defaults:: (settings/config_record.h), the one place they are declared.
struct TSettingOption {
  const char* name;  // without the dashes
  TValueKind kind;
  double low, high;  // Integer and Real: the accepted range, both ends included
  double fallback;   // the record's default: the number, the choice's code,
                     // the colour as a COLORREF, or 0 / 1 for a switch
  const TChoice* choices = nullptr;  // TChoice: the list, in the table's order, "random" last
  int choiceCount = 0;
  const char* label = "";  // what the setting is, for the help and the dialog
  TRecordField field;
};

// The setting options: box counts, grid, node and link kinds, colour mode
// and colour, detail level, node size, fog and its density, wireframe, flat
// shading, separated groups, random orientation. ClearScreen, SaveWallpaper
// and IgnoreMouse have none: on X the saver draws on black, never touches the
// wallpaper, and input is the caller's business.
const std::vector<TSettingOption>& SettingOptions();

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

// Replaces record with a settings image of exactly ConfigurationSize bytes
// from a file (a registry value exported by the Windows saver, for one).
// False with a message, record untouched, when the file cannot be read, is
// a folder or something else than a regular file (a FIFO or a device is
// never read, nor waited for), or has another size.
bool ReadRecordFile(const std::string& path, TConfiguration& record, std::string& error);

// A window id as xscreensaver writes it ("0x1A00007", in either case) or in
// decimal (with an optional '+', as every number). Nothing for 0, an empty
// text, trailing junk or a value beyond 32 bits (X ids are 29 bits).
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
