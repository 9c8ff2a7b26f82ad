/*
 * Collects the monitors through the system's enumeration callback and answers questions about such
 * a list. The helpers work on the list they are given; only when it has no primary does
 * PrimaryBounds ask the system for a size, and BoundingRect relies on that for an empty list.
 */
#include "host/display_monitors.h"

#include <algorithm>

namespace quindle {

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFOEXA info{};
  // The call reads cbSize to learn that the larger structure, with szDevice, was passed.
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(monitor, &info))
    reinterpret_cast<std::vector<TDisplayMonitor>*>(data)->push_back(
        {info.rcMonitor, (info.dwFlags & MONITORINFOF_PRIMARY) != 0, info.szDevice});
  // Continues the enumeration even when this monitor could not be read; it is merely left out.
  return TRUE;
}

}  // namespace

std::vector<TDisplayMonitor> DisplayMonitors() {
  std::vector<TDisplayMonitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT PrimaryBounds(const std::vector<TDisplayMonitor>& monitors) {
  for (const TDisplayMonitor& monitor : monitors)
    if (monitor.Primary) return monitor.Bounds;
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

std::vector<TDisplayMonitor> Secondaries(const std::vector<TDisplayMonitor>& monitors) {
  std::vector<TDisplayMonitor> others;
  for (const TDisplayMonitor& monitor : monitors)
    if (!monitor.Primary) others.push_back(monitor);
  return others;
}

RECT BoundingRect(const std::vector<TDisplayMonitor>& monitors) {
  if (monitors.empty()) return PrimaryBounds(monitors);
  // Starts from a real monitor: zeros would stretch a lone one at x 1920..3840 back to 0.
  RECT all = monitors.front().Bounds;
  for (const TDisplayMonitor& monitor : monitors) {
    all.left = std::min(all.left, monitor.Bounds.left);
    all.top = std::min(all.top, monitor.Bounds.top);
    all.right = std::max(all.right, monitor.Bounds.right);
    all.bottom = std::max(all.bottom, monitor.Bounds.bottom);
  }
  return all;
}

bool SameLayout(const std::vector<TDisplayMonitor>& a, const std::vector<TDisplayMonitor>& b) {
  // Lists of different length compare unequal; Device is ignored.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TDisplayMonitor& x, const TDisplayMonitor& y) {
    return SameRect(x.Bounds, y.Bounds) && x.Primary == y.Primary;
  });
}

}  // namespace quindle
