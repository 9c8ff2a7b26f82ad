// The monitors an X screen is shown on, as RandR 1.5 lists them (xrandr
// --listmonitors): each one's rectangle of the root window, the primary
// first. For quindle3d drawing on the root by hand (no screen saver making
// a window per monitor): each monitor a structure of its own, one across
// the whole, or the primary's alone.
#pragma once

#include <vector>

#include "scene/damage.h"

struct _XDisplay;

namespace quindle {

// The active monitors of the display's default screen, each clipped to the
// root window (screen pixels, rows from the top), the primary first, the
// rest in the server's order; none without RandR 1.5 or with no monitor
// defined. Asks the server (one round trip).
std::vector<TPixelRect> QueryMonitors(_XDisplay* display);

}  // namespace quindle
