// The monitors as the system reports them, in virtual-screen pixels (the
// primary's top-left corner is 0,0; a monitor to its left has negative x),
// and the few rules over a list of them that the saver's windows follow.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace quindle {

struct TDisplayMonitor {
  RECT Bounds;
  bool Primary;
  std::string Device;  // the system's name for it (MONITORINFOEX::szDevice)
};

// Every monitor, in the system's order.
std::vector<TDisplayMonitor> DisplayMonitors();

// All four edges the same: a monitor that kept its left, top and bottom but
// not its width is another rectangle.
bool SameRect(const RECT& a, const RECT& b);

// The primary's rectangle; without one in the list, the primary screen's
// size at 0,0.
RECT PrimaryBounds(const std::vector<TDisplayMonitor>& monitors);

// Every monitor but the primary, in the list's order.
std::vector<TDisplayMonitor> Secondaries(const std::vector<TDisplayMonitor>& monitors);

// The smallest rectangle holding every monitor (the virtual screen); the
// primary's bounds for an empty list.
RECT BoundingRect(const std::vector<TDisplayMonitor>& monitors);

// The same monitors with the same rectangles, in the same order.
bool SameLayout(const std::vector<TDisplayMonitor>& a, const std::vector<TDisplayMonitor>& b);

}  // namespace quindle
