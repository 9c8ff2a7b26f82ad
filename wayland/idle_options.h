// quindle3d-idle's command line and its autostart entry. Pure: no Wayland,
// no bus, no files; tested natively.
//
//   quindle3d-idle SECONDS [SAVER OPTIONS]           wait, run the saver, repeat
//   quindle3d-idle --enable SECONDS [SAVER OPTIONS]  write the autostart entry
//   quindle3d-idle --disable                         remove it
//
// The saver's options are quindle3d-wayland's own (wayland/options.h),
// checked here by the same parser and handed to it as they were given.
#pragma once

#include <string>
#include <vector>

namespace quindle {

struct TIdleOptions {
  enum Action { Run, Enable, Disable, Help, Version };
  Action action = Run;
  unsigned seconds = 0;                // the idle time, 1..MaxSeconds (Run, Enable)
  std::vector<std::string> saverArgs;  // quindle3d-wayland's options, as given
  bool verbose = false;                // --verbose among them: the starter reports too
  std::string display;                 // --display among them: the Wayland display to watch
  std::string record;                  // --record among them: read once here to refuse a bad one early
  static constexpr unsigned MaxSeconds = 86400;  // a day
};

// Parses the arguments after the program name; false with a one-line
// message (without the program's name) on the first fault.
bool ParseIdleOptions(const std::vector<std::string>& args, TIdleOptions& options, std::string& error);

// --help; no line is longer than 80 columns.
std::string IdleHelpText();

// One argument of a desktop entry's Exec key, quoted by the desktop entry
// format's own rules so that a reader gives back exactly arg: inside
// double quotes when it holds a reserved character, with '"', '`', '$'
// and '\' escaped there; '%' doubled (a field code otherwise); then the
// string value's own escapes ('\' as "\\", newline as "\n", tab as "\t",
// carriage return as "\r"). An empty argument is "".
std::string DesktopExecArgument(const std::string& arg);

// The whole autostart entry: program (an absolute path) run with SECONDS
// and the saver's arguments.
std::string AutostartEntry(const std::string& program, unsigned seconds, const std::vector<std::string>& saverArgs);

// Where the entry lives: $XDG_CONFIG_HOME/autostart/quindle3d-idle.desktop,
// else ~/.config/autostart/...; xdgConfigHome is used only when absolute, as
// the base directory rules say. Empty when neither is known.
std::string AutostartPath(const char* home, const char* xdgConfigHome);

}  // namespace quindle
