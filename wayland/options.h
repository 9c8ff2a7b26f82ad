// quindle3d-wayland's command line: the X11 host's options and settings
// (linux/options.h), parsed by the same parser, read the Wayland way. The
// settings, the record file, --fps, --delay, --verbose, --help and
// --version are the X11 host's; --window opens an ordinary window (its size
// from --geometry, its place the compositor's), --display names the Wayland
// display; --root is the default (every output covered); --install, --mono
// and --pair change nothing, as on X; --monitors takes only each, the one
// way outputs are used here. --window-id and --visual name X
// windows and visuals, which a Wayland session has none of: refused.
// Pure: tested natively.
#pragma once

#include <string>
#include <vector>

#include "linux/options.h"

namespace quindle {

struct TWaylandOptions {
  THostOptions host;          // as the X11 host parses them
  bool window = false;        // an ordinary window instead of every output
  int windowWidth = 800;      // its size in surface-local units (--geometry)
  int windowHeight = 600;
  std::string display;        // the Wayland display; empty: $WAYLAND_DISPLAY, else wayland-0
};

// Parses the arguments after the program name; false with a one-line
// message (without the program's name) on the first fault.
bool ParseWaylandOptions(const std::vector<std::string>& args, TWaylandOptions& options, std::string& error);

// --help, from the same tables; no line is longer than 80 columns.
std::string WaylandHelpText();

}  // namespace quindle
