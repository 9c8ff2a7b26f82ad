/*
 * Looks for signs of X11 in the environment first, and only then tries a Wayland connection.
 */
#include "wayland/x11_session.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace quindle {

bool IsX11Session(const std::string& display) {
  const char* x = std::getenv("DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  // An empty DISPLAY counts as unset; XDG_SESSION_TYPE must then be exactly "x11".
  if (!(x && *x) && !(type && std::strcmp(type, "x11") == 0)) return false;
  wl_display* d = wl_display_connect(display.empty() ? nullptr : display.c_str());
  if (!d) return true;
  wl_display_disconnect(d);
  return false;
}

}  // namespace quindle
