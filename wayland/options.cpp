/*
 * Turns the command line into the options the Wayland session runs on, and words the help. The
 * shared host parser reads the arguments first; its result is then checked for what Wayland cannot
 * do, and the window mode, size and display are derived from it.
 */
#include "wayland/options.h"

namespace quindle {

bool ParseWaylandOptions(const std::vector<std::string>& args, TWaylandOptions& options, std::string& error) {
  // Filled apart and copied out only at the end, so a refused command line leaves the caller's
  // options as they were.
  TWaylandOptions parsed;
  if (!ParseHostOptions(args, parsed.host, error)) return false;
  const THostOptions& h = parsed.host;
  // The parser's own faults come before these refusals, and the first that applies is the one
  // told: with both --window-id and --visual, only --window-id is named.
  if (h.windowId) {
    error = "--window-id: a Wayland session has no X windows to draw on (--window opens one of its own)";
    return false;
  }
  if (h.visual.kind != TVisualRequest::Unset) {
    error = "--visual: a Wayland session has no X visuals; the program chooses its own EGL configuration";
    return false;
  }
  // Every output has a structure of its own here, whatever the outputs'
  // layout: the compositor gives no surface across outputs, and none that
  // covers one output's part of another.
  if (h.monitors != TMonitorsWay::Each) {
    error = "--monitors: on Wayland every output has a structure of its own (each)";
    return false;
  }
  // --root is the saver's way, and wins as on X: every output covered.
  parsed.window = h.window && !h.root;
  // --geometry 640x480 gives a 640 by 480 window; without a size the struct's 800x600 stays. Only
  // --window's surface uses it, and a size the compositor configures wins.
  if (h.geometry.hasSize) {
    parsed.windowWidth = h.geometry.width;
    parsed.windowHeight = h.geometry.height;
  }
  parsed.display = h.display;
  options = parsed;
  return true;
}

std::string WaylandHelpText() {
  // These rows are text only, which the parsing above never consults: the 800x600 here repeats
  // TWaylandOptions' defaults and must change with them.
  const std::vector<THelpRow> rows = {
      {"--root", "cover every output (the default; for the same command lines as on X)"},
      {"--monitors each", "a structure on every output (the only way here; for the same command lines as on X)"},
      {"--window", "an ordinary window instead, to look at (a key or a click ends it)"},
      {"--geometry WxH", "the window's size (default 800x600); the compositor places it"},
      {"--fps", "show nodes and frames a second in the lower left corner"},
      {"--no-fps", "no rates shown (the default)"},
      {"--delay MICROSECONDS", "a pause after each node, 0..1000000 (default 0); hold and wipe keep their time"},
      {"--display NAME", "the Wayland display (default: $WAYLAND_DISPLAY, else wayland-0)"},
      {"--record FILE", "start from a 336-byte settings record of the Windows saver; the settings given apply "
                        "over it"},
      {"--verbose", "report the outputs and each structure's phases on stderr"},
      {"--install, --mono, --pair", "taken as on X; they change nothing"},
      {"--help", "print this help and exit"},
      {"--version", "print the version and exit"},
  };
  // The five moves repeat TInputRule::ToleratedMoves by hand.
  return HelpText(
      "usage: quindle3d-wayland [options]\n"
      "Grows three-dimensional structures of nodes and links, one node at a time,\n"
      "on every output of a Wayland session, for its idle daemon (swayidle, or\n"
      "quindle3d-idle where the desktop runs none); a key, a click or moving the\n"
      "pointer ends it (five small moves are let pass).\n"
      "Colours are read from X's colour database, /etc/X11/rgb.txt. Every option\n"
      "may be written with one dash or two.\n\n",
      rows);
}

}  // namespace quindle
