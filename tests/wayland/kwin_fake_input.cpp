// KWin's own input injection for the tests: org_kde_kwin_fake_input, which
// KWin shows only to a client whose desktop entry names it in
// X-KDE-Wayland-Interfaces (the test writes one with this program's path as
// its Exec). It prints "ready" once bound, then takes lines on stdin:
//   key CODE     a key (evdev code) pressed and released
//   move DX DY   relative pointer motion
// answering "done" to each once KWin has it; it ends at the end of input.
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* input = nullptr;

void Global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
    input = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener Listener = {Global, GlobalRemove};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "kwin_fake_input: no Wayland display\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &Listener, nullptr);
  wl_display_roundtrip(display);
  if (!input) {
    std::fprintf(stderr, "kwin_fake_input: KWin shows no org_kde_kwin_fake_input (version 4) to this program\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(input, "quindle3d tests", "input for the idle starter's tests");
  wl_display_roundtrip(display);
  std::printf("ready\n");
  std::fflush(stdout);
  char line[128];
  while (std::fgets(line, sizeof line, stdin)) {
    unsigned code = 0;
    double dx = 0, dy = 0;
    if (std::sscanf(line, "key %u", &code) == 1) {
      org_kde_kwin_fake_input_keyboard_key(input, code, WL_KEYBOARD_KEY_STATE_PRESSED);
      org_kde_kwin_fake_input_keyboard_key(input, code, WL_KEYBOARD_KEY_STATE_RELEASED);
    } else if (std::sscanf(line, "move %lf %lf", &dx, &dy) == 2) {
      org_kde_kwin_fake_input_pointer_motion(input, wl_fixed_from_double(dx), wl_fixed_from_double(dy));
    }
    wl_display_roundtrip(display);
    std::printf("done\n");
    std::fflush(stdout);
  }
  org_kde_kwin_fake_input_destroy(input);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
