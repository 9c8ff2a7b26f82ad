/*
 * Registers a window class on the first request for its name and returns that name for creating
 * windows.
 */
#include "classlib/window_class.h"

#include <set>
#include <string>

namespace classlib {

const char* UseWindowClass(const TWindowClass& c) {
  static std::set<std::string> registered;  // one thread: no lock
  // Only the name is compared, so the first definition under a name stays in force.
  if (registered.insert(c.Name).second) {
    WNDCLASSA wc{};
    wc.style = c.Style;
    wc.lpfnWndProc = c.Procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = c.Cursor;
    wc.hbrBackground = c.Background;
    wc.lpszClassName = c.Name;
    RegisterClassA(&wc);
  }
  return c.Name;
}

}  // namespace classlib
