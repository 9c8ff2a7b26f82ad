#include "linux/monitors.h"

#include <algorithm>

// X11 last: its macros (None, Bool, Status) would rename the program's own.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace quindle {

std::vector<TPixelRect> QueryMonitors(Display* display) {
  std::vector<TPixelRect> monitors;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
      major < 1 || (major == 1 && minor < 5))
    return monitors;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const TPixelRect whole{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  int count = 0;
  XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
  if (info == nullptr) return monitors;
  std::size_t primary = 0;
  for (int i = 0; i < count; ++i) {
    const TPixelRect r =
        TPixelRect{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height}.Clipped(whole.Right,
                                                                                                          whole.Bottom);
    if (r.Empty()) continue;
    if (info[i].primary) primary = monitors.size();
    monitors.push_back(r);
  }
  XRRFreeMonitors(info);
  if (primary != 0) std::rotate(monitors.begin(), monitors.begin() + static_cast<std::ptrdiff_t>(primary),
                                monitors.begin() + static_cast<std::ptrdiff_t>(primary) + 1);
  return monitors;
}

}  // namespace quindle
