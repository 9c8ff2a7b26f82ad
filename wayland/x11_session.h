// Is this an X11 session rather than a Wayland one? For the one line that
// sends its user to quindle3d, the X11 saver, from either Wayland program.
#pragma once

#include <string>

namespace quindle {

// True when no Wayland display can be reached (display: empty for
// $WAYLAND_DISPLAY, else wayland-0) and $DISPLAY is set or
// $XDG_SESSION_TYPE is "x11". Connects and disconnects once.
bool IsX11Session(const std::string& display);

// The line to say then (without the program's name).
constexpr char X11SessionMessage[] =
    "this is an X11 session, not a Wayland one: run quindle3d, the X11 saver (with xscreensaver), instead";

}  // namespace quindle
