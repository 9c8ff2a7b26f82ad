#include "wayland/session.h"

#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <limits>
#include <optional>

#include "linux/fps_overlay.h"
#include "linux/stop_signals.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace quindle {

const char* WaylandEndName(TWaylandEnd end) {
  switch (end) {
    case TWaylandEnd::Signal: return "a stop signal";
    case TWaylandEnd::Input: return "input";
    case TWaylandEnd::Closed: return "the compositor closed its surfaces";
    case TWaylandEnd::Disconnected: return "the compositor went away";
  }
  // Reached only by a value outside the cases above; the empty string keeps callers from getting a
  // null pointer.
  return "";
}

// One output with its surface and lane; or, for --window, the window (no
// output of its own: output is null).
struct TWaylandSession::TOutput {
  // Listeners get a TOutput or TSeat as their data pointer, so this is how a callback finds its
  // way back to the session.
  TWaylandSession* session = nullptr;
  wl_output* output = nullptr;
  std::uint32_t global = 0;       // the registry's name of the wl_output
  std::string name;               // the compositor's name for it (wl_output v4), else "output N"
  // A scale event fills pendingScale alone; OutputDone moves it to scale, so the properties sent
  // together take effect together. Both start at 1, the scale of an output that sends no scale
  // event.
  int scale = 1, pendingScale = 1;
  int modeWidth = 0, modeHeight = 0;  // pixels
  bool ready = false;             // its first done came

  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  // The role's last configure, surface-local (0: the size is ours to
  // choose). It wins over the size of the run that is drawn: a configure
  // for a new scale may come before the output's new scale is done.
  int configuredWidth = 0, configuredHeight = 0;
  std::vector<const wl_output*> entered;      // the window: the outputs it is on

  // Null until MakeSurface, and not yet started until the first configure; Configured and
  // ScaleChanged test for both states.
  std::unique_ptr<TWaylandSurface> drawing;
  std::optional<TFpsOverlay> rates;
  // The lane is built on this growth and on the drawing, so both must outlive it.
  TGrowth growth;
  std::unique_ptr<TStepLane> lane;
  bool dropping = false;  // taken out of the driver; goes at LaneRemoved

  // The lane goes first because it was built on the drawing and the growth, and the drawing holds
  // a raw pointer to it through SetLane. The role objects then go before their wl_surface,
  // toplevel before xdg_surface, as the protocol demands. Members that were not created are null
  // and skipped, so a half-made output can be destroyed too.
  ~TOutput() {
    lane.reset();
    drawing.reset();  // the EGL surface before the wl_surface under it
    if (layer) zwlr_layer_surface_v1_destroy(layer);
    if (toplevel) xdg_toplevel_destroy(toplevel);
    if (xdgSurface) xdg_surface_destroy(xdgSurface);
    if (surface) wl_surface_destroy(surface);
    if (output) {
      // The release request tells the compositor that the object is done with, but exists only
      // from its since-version on; an output bound at an older version can merely drop its local
      // proxy.
      if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(output);
      } else {
        wl_output_destroy(output);
      }
    }
  }
};

// One seat with the devices it has at the moment. Its address is the listeners' data, so it must
// stay in place while its proxies live; the destructor takes the devices away before the seat they
// came from.
struct TWaylandSession::TSeat {
  TWaylandSession* session = nullptr;
  wl_seat* seat = nullptr;
  std::uint32_t global = 0;
  wl_pointer* pointer = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_touch* touch = nullptr;
  // Motion events carry no surface, so the one from the last enter is kept here; null while the
  // pointer is on none.
  const wl_surface* pointerOn = nullptr;

  ~TSeat() {
    if (pointer) wl_pointer_destroy(pointer);
    if (keyboard) wl_keyboard_destroy(keyboard);
    if (touch) wl_touch_destroy(touch);
    if (seat) wl_seat_destroy(seat);
  }
};

namespace {

using TOutput = TWaylandSession::TOutput;
using TSeat = TWaylandSession::TSeat;

// --- the registry -------------------------------------------------------------

void RegistryGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  static_cast<TWaylandSession*>(data)->AddGlobal(registry, name, interface, version);
}
void RegistryGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  static_cast<TWaylandSession*>(data)->RemoveGlobal(name);
}
const wl_registry_listener RegistryListener = {RegistryGlobal, RegistryGlobalRemove};

// The compositor pings to learn whether the program still responds; without the pong it may treat
// the program as hung.
void WmPing(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WmBaseListener = {WmPing};

// --- outputs ------------------------------------------------------------------

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {}
void OutputMode(void* data, wl_output*, std::uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* o = static_cast<TOutput*>(data);
  // A compositor may list modes that are not in use; taking those would give a wrong size to the
  // fallback in Configured.
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    o->modeWidth = width;
    o->modeHeight = height;
  }
}
// The end of a batch of output events. The first one makes the output ready and lets it be
// covered; later ones matter only if the scale moved, for instance 1 to 2, so a repeated batch
// with the same scale restarts nothing.
void OutputDone(void* data, wl_output*) {
  auto* o = static_cast<TOutput*>(data);
  const bool scaled = o->pendingScale != o->scale;
  o->scale = o->pendingScale;
  if (!o->ready) {
    o->ready = true;
    o->session->OutputReady(*o);
  } else if (scaled) {
    o->session->ScaleChanged(*o);
  }
}
// Clamped to at least 1, as sizes are divided by the scale.
void OutputScale(void* data, wl_output*, int32_t factor) { static_cast<TOutput*>(data)->pendingScale = std::max(factor, 1); }
void OutputName(void* data, wl_output*, const char* name) { static_cast<TOutput*>(data)->name = name; }
void OutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener OutputListener = {OutputGeometry, OutputMode,  OutputDone,
                                           OutputScale,    OutputName, OutputDescription};

// --- surfaces and their roles ---------------------------------------------------

void SurfaceEnter(void* data, wl_surface*, wl_output* output) {
  // A window may lie on several outputs at once, so they are gathered in a list and its scale is
  // worked out anew at each enter and leave.
  auto* o = static_cast<TOutput*>(data);
  o->entered.push_back(output);
  o->session->ScaleChanged(*o);
}
void SurfaceLeave(void* data, wl_surface*, wl_output* output) {
  auto* o = static_cast<TOutput*>(data);
  o->entered.erase(std::remove(o->entered.begin(), o->entered.end(), output), o->entered.end());
  o->session->ScaleChanged(*o);
}
const wl_surface_listener SurfaceListener = {SurfaceEnter, SurfaceLeave};

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                    std::uint32_t height) {
  auto* o = static_cast<TOutput*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  o->configuredWidth = static_cast<int>(width);
  o->configuredHeight = static_cast<int>(height);
  o->session->Configured(*o);
}
void LayerClosed(void* data, zwlr_layer_surface_v1*) {
  auto* o = static_cast<TOutput*>(data);
  o->session->SurfaceClosed(*o);
}
const zwlr_layer_surface_v1_listener LayerListener = {LayerConfigure, LayerClosed};

void XdgSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto* o = static_cast<TOutput*>(data);
  xdg_surface_ack_configure(surface, serial);
  o->session->Configured(*o);
}
const xdg_surface_listener XdgSurfaceListener = {XdgSurfaceConfigure};

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  auto* o = static_cast<TOutput*>(data);
  o->configuredWidth = width;
  o->configuredHeight = height;
}
void ToplevelClose(void* data, xdg_toplevel*) { static_cast<TOutput*>(data)->session->SurfaceClosed(*static_cast<TOutput*>(data)); }
xdg_toplevel_listener MakeToplevelListener() {
  xdg_toplevel_listener l{};
  l.configure = ToplevelConfigure;
  l.close = ToplevelClose;
  return l;
}
const xdg_toplevel_listener ToplevelListener = MakeToplevelListener();

// --- input ----------------------------------------------------------------------

void PointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                  wl_fixed_t y) {
  auto* s = static_cast<TSeat*>(data);
  wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);  // no cursor over the picture
  s->pointerOn = surface;
  s->session->Input().Enter(surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
  auto* s = static_cast<TSeat*>(data);
  s->session->Input().Leave(surface);
  if (s->pointerOn == surface) s->pointerOn = nullptr;
}
void PointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
  auto* s = static_cast<TSeat*>(data);
  // Without a surface the position has nothing to be relative to, so the motion is dropped.
  if (!s->pointerOn) return;
  TInputRule& rule = s->session->Input();
  // The count is compared around the call because the rule may leave a motion uncounted; the
  // report is made only when the count changed.
  const int before = rule.Moves();
  rule.Motion(s->pointerOn, wl_fixed_to_double(x), wl_fixed_to_double(y));
  if (rule.Moves() != before)
    s->session->Report("pointer moved: " + std::to_string(rule.Moves()) + " (" +
                       std::to_string(TInputRule::ToleratedMoves) + " let pass)");
}
void PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
  // Presses count and releases do not, so letting go of a button held since before the start ends
  // nothing.
  if (state == WL_POINTER_BUTTON_STATE_PRESSED) static_cast<TSeat*>(data)->session->Input().ButtonPressed();
}
void PointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, int32_t) {}
// As with the toplevel's listener, events newer than these stay null. Seats are bound at version 5
// at most, and that limit may rise only together with the handlers here and in MakeTouchListener.
wl_pointer_listener MakePointerListener() {
  wl_pointer_listener l{};
  l.enter = PointerEnter;
  l.leave = PointerLeave;
  l.motion = PointerMotion;
  l.button = PointerButton;
  l.axis = PointerAxis;
  l.frame = PointerFrame;
  l.axis_source = PointerAxisSource;
  l.axis_stop = PointerAxisStop;
  l.axis_discrete = PointerAxisDiscrete;
  return l;
}
const wl_pointer_listener PointerListener = MakePointerListener();

// The descriptor belongs to the receiver. No keymap is needed, since any key counts alike, but
// leaving it open would leak one with each keymap event.
void KeyboardKeymap(void*, wl_keyboard*, std::uint32_t, int32_t fd, std::uint32_t) { close(fd); }
void KeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}  // keys held already end nothing
void KeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void KeyboardKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
  if (state == WL_KEYBOARD_KEY_STATE_PRESSED) static_cast<TSeat*>(data)->session->Input().KeyPressed();
}
void KeyboardModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener KeyboardListener = {KeyboardKeymap, KeyboardEnter,     KeyboardLeave,
                                               KeyboardKey,    KeyboardModifiers, KeyboardRepeat};

// A finger put down goes to the input rule as a button press.
void TouchDown(void* data, wl_touch*, std::uint32_t, std::uint32_t, wl_surface*, int32_t, wl_fixed_t, wl_fixed_t) {
  static_cast<TSeat*>(data)->session->Input().ButtonPressed();
}
void TouchUp(void*, wl_touch*, std::uint32_t, std::uint32_t, int32_t) {}
void TouchMotion(void*, wl_touch*, std::uint32_t, int32_t, wl_fixed_t, wl_fixed_t) {}
void TouchFrame(void*, wl_touch*) {}
void TouchCancel(void*, wl_touch*) {}
wl_touch_listener MakeTouchListener() {
  wl_touch_listener l{};
  l.down = TouchDown;
  l.up = TouchUp;
  l.motion = TouchMotion;
  l.frame = TouchFrame;
  l.cancel = TouchCancel;
  return l;
}
const wl_touch_listener TouchListener = MakeTouchListener();

// Sent again whenever the seat's devices change, with the full set each time. Each device is
// therefore compared with what is already held: a new one is fetched once, a lost one destroyed
// and nulled, so that plugging it in again makes a fresh object with its listener.
void SeatCapabilities(void* data, wl_seat* seat, std::uint32_t caps) {
  auto* s = static_cast<TSeat*>(data);
  const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER, keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD,
             touch = caps & WL_SEAT_CAPABILITY_TOUCH;
  if (pointer && !s->pointer) {
    s->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(s->pointer, &PointerListener, s);
  } else if (!pointer && s->pointer) {
    wl_pointer_destroy(s->pointer);
    s->pointer = nullptr;
    // The destroyed pointer can send no leave, so the surface it was on is forgotten here.
    s->pointerOn = nullptr;
  }
  if (keyboard && !s->keyboard) {
    s->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(s->keyboard, &KeyboardListener, s);
  } else if (!keyboard && s->keyboard) {
    wl_keyboard_destroy(s->keyboard);
    s->keyboard = nullptr;
  }
  if (touch && !s->touch) {
    s->touch = wl_seat_get_touch(seat);
    wl_touch_add_listener(s->touch, &TouchListener, s);
  } else if (!touch && s->touch) {
    wl_touch_destroy(s->touch);
    s->touch = nullptr;
  }
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener SeatListener = {SeatCapabilities, SeatName};

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// Mesa's software renderer allocates and frees blocks by the thousand a
// second while a structure grows, and the C library keeps what was freed
// in its heap: the resident memory creeps from one structure to the next
// (the X11 host's measurements, docs/RELIABILITY.md). Nothing is drawn in
// the hold: what is free goes back to the system then.
void GiveBackFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

// --- the session ----------------------------------------------------------------

TWaylandSession::TWaylandSession(const TWaylandOptions& options, const TSceneSettings& settings)
    : options_(options), settings_(settings), input_(settings.IgnoreMouse, options.window) {}

TWaylandSession::~TWaylandSession() {
  // The surfaces (their EGL parts first), then the globals, then EGL, then
  // the connection under them all.
  window_.reset();
  // Each output's destructor tears down its lane and drawing, which still need EGL, the
  // compositor's globals and the connection; that is why these lists are emptied first.
  outputs_.clear();
  seats_.clear();
  if (layerShell_) zwlr_layer_shell_v1_destroy(layerShell_);
  if (wmBase_) xdg_wm_base_destroy(wmBase_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (shm_) wl_shm_destroy(shm_);
  if (registry_) wl_registry_destroy(registry_);
  egl_.Close();
  if (display_) wl_display_disconnect(display_);
  // Last, because the drawings were given this descriptor and are gone by now; it is negative if
  // Connect stopped before making it or eventfd failed.
  if (copied_ >= 0) close(copied_);
}

// Silent without --verbose, so a failure that must reach the user has to go through an error
// string as well.
void TWaylandSession::Report(const std::string& line) const {
  if (options_.host.verbose) std::fprintf(stderr, "quindle3d-wayland: %s\n", line.c_str());
}

// Returns false with a message at the first thing lacking. What was made until then stays in the
// members, and the destructor clears it up, so there is no cleanup on the failing paths.
bool TWaylandSession::Connect(std::string& error) {
  // Null leaves the choice to the library, which reads the environment; the name worked out below
  // serves the message alone.
  display_ = wl_display_connect(options_.display.empty() ? nullptr : options_.display.c_str());
  if (!display_) {
    const char* name = options_.display.empty() ? std::getenv("WAYLAND_DISPLAY") : options_.display.c_str();
    error = std::string("cannot connect to the Wayland display ") + (name && *name ? name : "wayland-0") +
            (std::getenv("XDG_RUNTIME_DIR") ? "" : " (XDG_RUNTIME_DIR is not set)");
    return false;
  }
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &RegistryListener, this);
  // The globals, then what the bound ones tell at once (outputs: modes,
  // scales, names).
  if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
    error = "the Wayland display broke the connection at the start";
    return false;
  }
  if (!compositor_) {
    error = "the compositor offers no wl_compositor";
    return false;
  }
  // A window needs xdg-shell, as the layer shell makes no ordinary windows. Covering outputs works
  // with either, and MakeSurface prefers the layer shell.
  const bool shell = options_.window ? wmBase_ != nullptr : (layerShell_ != nullptr || wmBase_ != nullptr);
  if (!shell) {
    error = options_.window ? "the compositor offers no xdg-shell (xdg_wm_base) for a window"
                            : "the compositor offers neither the layer shell (zwlr_layer_shell_v1) nor xdg-shell "
                              "(xdg_wm_base): nothing to cover its outputs with";
    return false;
  }
  if (!egl_.Open(display_, error)) return false;
  // One event counter shared by the surfaces, written when a buffer has been copied so that poll
  // in Wait wakes. Non-blocking, so reading it when another wake-up has emptied it fails at once
  // instead of hanging the loop.
  copied_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  way_ = ChoosePresentWay(egl_);
  // Shared-memory buffers cannot be made without wl_shm, so presenting falls back to the EGL
  // window.
  if (way_ == TPresentWay::Shm && !shm_) way_ = TPresentWay::Window;
  Report(std::string("covering with ") +
         (options_.window ? "a window" : layerShell_ ? "overlay layer surfaces" : "full-screen toplevels") + "; " +
         egl_.Describe() + "; presenting: " + PresentWayName(way_));
  return true;
}

// Called for each global announced, at the start and later alike. Single globals are bound once
// and a second announcement is ignored; seats and outputs may be many. A version is capped at what
// this code handles and never exceeds the offer, which would be a protocol error: for wl_output, 3
// offered binds 3 and 6 offered binds 4.
void TWaylandSession::AddGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                                std::uint32_t version) {
  const std::string what = interface;
  if (what == wl_compositor_interface.name && !compositor_) {
    // Version 4: wl_surface.damage_buffer, damage in buffer pixels.
    compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
  } else if (what == xdg_wm_base_interface.name && !wmBase_) {
    wmBase_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(wmBase_, &WmBaseListener, this);
  } else if (what == zwlr_layer_shell_v1_interface.name && !layerShell_) {
    layerShell_ = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 3u)));
  } else if (what == wl_shm_interface.name && !shm_) {
    shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (what == wl_seat_interface.name) {
    seats_.emplace_back();
    TSeat& s = seats_.back();
    s.session = this;
    s.global = name;
    s.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
    wl_seat_add_listener(s.seat, &SeatListener, &s);
  } else if (what == wl_output_interface.name) {
    // The element is made in the list before binding because the listener keeps its address; the
    // list must not move its elements afterwards.
    outputs_.emplace_back();
    TOutput& o = outputs_.back();
    o.session = this;
    o.global = name;
    // A stand-by name from the registry number, replaced if the compositor sends a name event.
    o.name = "output " + std::to_string(name);
    o.output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u)));
    wl_output_add_listener(o.output, &OutputListener, &o);
  }
}

// Registry names are unique among live globals, so the first match ends the search. The loops
// return right after removing, since the iterator or reference they hold may be dead by then.
void TWaylandSession::RemoveGlobal(std::uint32_t name) {
  for (auto it = seats_.begin(); it != seats_.end(); ++it)
    if (it->global == name) {
      seats_.erase(it);
      return;
    }
  for (TOutput& o : outputs_)
    if (o.global == name) {
      Report(o.name + ": gone");
      Drop(o);
      return;
    }
}

int TWaylandSession::ScaleOfOutput(const wl_output* output) const {
  for (const TOutput& o : outputs_)
    if (o.output == output) return o.scale;
  // Also the answer for an output that is already gone but still listed in a window's entered
  // outputs; the pointer is compared, not followed.
  return 1;
}

void TWaylandSession::OutputReady(TOutput& output) {
  Report(output.name + ": " + SizeText(output.modeWidth, output.modeHeight) + " at scale " +
         std::to_string(output.scale));
  // Outputs told at the start are covered when Run starts, EGL ready.
  if (running_ && !options_.window) MakeSurface(output);
}

void TWaylandSession::MakeSurface(TOutput& o) {
  o.surface = wl_compositor_create_surface(compositor_);
  wl_surface_add_listener(o.surface, &SurfaceListener, &o);
  if (o.output == nullptr) {
    // --window: an ordinary toplevel.
    o.xdgSurface = xdg_wm_base_get_xdg_surface(wmBase_, o.surface);
    xdg_surface_add_listener(o.xdgSurface, &XdgSurfaceListener, &o);
    o.toplevel = xdg_surface_get_toplevel(o.xdgSurface);
    xdg_toplevel_add_listener(o.toplevel, &ToplevelListener, &o);
    xdg_toplevel_set_title(o.toplevel, "Quindle 3D");
    xdg_toplevel_set_app_id(o.toplevel, "quindle3d");
  } else if (layerShell_) {
    // Over everything, panels and notifications too, on the whole output;
    // the keyboard comes to it alone.
    o.layer = zwlr_layer_shell_v1_get_layer_surface(layerShell_, o.surface, o.output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                    "quindle3d");
    zwlr_layer_surface_v1_add_listener(o.layer, &LayerListener, &o);
    zwlr_layer_surface_v1_set_anchor(o.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(o.layer, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(o.layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(o.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  } else {
    o.xdgSurface = xdg_wm_base_get_xdg_surface(wmBase_, o.surface);
    xdg_surface_add_listener(o.xdgSurface, &XdgSurfaceListener, &o);
    o.toplevel = xdg_surface_get_toplevel(o.xdgSurface);
    xdg_toplevel_add_listener(o.toplevel, &ToplevelListener, &o);
    xdg_toplevel_set_title(o.toplevel, "Quindle 3D");
    xdg_toplevel_set_app_id(o.toplevel, "quindle3d");
    xdg_toplevel_set_fullscreen(o.toplevel, o.output);
  }
  // Opaque everywhere: the compositor draws nothing under it.
  wl_region* opaque = wl_compositor_create_region(compositor_);
  wl_region_add(opaque, 0, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
  wl_surface_set_opaque_region(o.surface, opaque);
  wl_region_destroy(opaque);
  // The first commit carries no buffer; the role's configure answers it.
  wl_surface_commit(o.surface);
  o.drawing = std::make_unique<TWaylandSurface>(display_, shm_, o.surface, egl_, way_, copied_);
  o.drawing->SetPaced(told_ == TOnBattery::Slower);
  if (options_.host.fps) {
    o.rates.emplace();
    o.drawing->ShowRates(&*o.rates);
  }
}

void TWaylandSession::Configured(TOutput& o) {
  if (o.dropping || !o.drawing) return;
  int width = o.configuredWidth, height = o.configuredHeight;
  int scale = o.scale;
  if (o.output == nullptr) {
    // The window: its own size unless the compositor says; the largest
    // scale of the outputs it is on.
    if (width <= 0 || height <= 0) {
      width = options_.windowWidth;
      height = options_.windowHeight;
    }
    scale = 1;
    for (const wl_output* on : o.entered) scale = std::max(scale, ScaleOfOutput(on));
  } else if (width <= 0 || height <= 0) {
    // A full-screen toplevel left to choose: the output's own size.
    width = o.modeWidth / std::max(o.scale, 1);
    height = o.modeHeight / std::max(o.scale, 1);
  }
  if (!o.drawing->Started()) {
    o.drawing->Ask(width, height, scale);
    std::string error;
    if (!o.drawing->Start(error)) {
      fault_ = o.name + ": " + error;
      Report(fault_);
      return;
    }
    if (!o.drawing->CopyNote().empty()) Report(o.name + ": " + o.drawing->CopyNote());
    TLaneOptions lane;
    // The saver itself: every run holds and wipes. Each node is presented
    // as it is drawn: the surface only gathers it, and the compositor's
    // frame callbacks pace the commits.
    lane.Style = TRunStyle{true, false};
    lane.NodeDelay = static_cast<double>(options_.host.delayMicroseconds) / 1e6;
    o.lane = std::make_unique<TStepLane>(*o.drawing, o.growth, settings_, lane);
    o.lane->SetHost(o);  // OutputOf: the hooks find the output from its lane
    const std::string name = o.name;
    o.drawing->SetLane(o.lane.get(), [this, name](bool held) {
      Report(name + (held ? ": the compositor keeps it waiting: drawing held" : ": drawing goes on"));
    });
    driver_.Add(*o.lane);
    return;
  }
  if (o.drawing->Ask(width, height, scale) && o.lane) o.lane->RequestRestart();
}

void TWaylandSession::ScaleChanged(TOutput& output) {
  // The size is the last configure's, never the running structure's: that
  // one may be of the old scale (a configure for the new scale came first).
  // With --window every output's scale may be the window's.
  TOutput* o = options_.window ? window_.get() : &output;
  if (o && o->drawing && o->drawing->Started()) Configured(*o);
}

void TWaylandSession::SurfaceClosed(TOutput& o) {
  if (o.output == nullptr || o.toplevel) {
    // The window, or a full-screen toplevel: the compositor asks the
    // program to close (a key binding of its own, a close button).
    closed_ = true;
    return;
  }
  // A layer surface taken away (its output went): the output's lane goes.
  Report(o.name + ": its surface was closed");
  Drop(o);
}

// Safe to call twice for one output, as when both its global and its layer surface go. Without a
// lane the output is destroyed here; with one, its removal waits for LaneRemoved. In both cases
// the caller must not touch it afterwards.
void TWaylandSession::Drop(TOutput& o) {
  if (o.dropping) return;
  o.dropping = true;
  if (o.lane) {
    driver_.Remove(*o.lane);  // LaneRemoved lets it go
    return;
  }
  outputs_.remove_if([&o](const TOutput& each) { return &each == &o; });
}

TWaylandSession::TOutput* TWaylandSession::OutputOf(const TStepLane& lane) { return lane.Host<TOutput>(); }

// Erasing the output destroys the lane passed in, so neither may be used after this. The window is
// not in the list and stays.
void TWaylandSession::LaneRemoved(TStepLane& lane) {
  TOutput* o = OutputOf(lane);
  if (!o) return;
  outputs_.remove_if([o](const TOutput& each) { return &each == o; });
}

double TWaylandSession::Now() { return MonotonicSeconds(); }

// Sleeps until the given time, or less if anything arrives, and handles what came; infinity means
// no time limit. Callers that need the full time must loop, as SleepUntil does. A failing
// connection sets broken_, after which this returns at once.
void TWaylandSession::Wait(double at) {
  if (broken_) return;
  // The standard way to wait on a connection that others may read too:
  // prepare, flush, poll, then read (or cancel), then dispatch.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) {
      broken_ = true;
      return;
    }
  }
  // EAGAIN means the socket is full for now; the unsent requests stay queued for a later flush. On
  // other failures the prepared read has to be cancelled before leaving, or other readers of the
  // connection would wait for it.
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display_);
    broken_ = true;
    return;
  }
  int timeout = -1;
  if (at != std::numeric_limits<double>::infinity()) {
    const double left = at - Now();
    // Rounded up, so 4.2 ms waits 5: rounding down would wake too early and spin with a timeout of
    // 0 through the last fraction.
    timeout = left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000));
  }
  // The connection, the stop signal, and the copies' threads telling a
  // buffer filled (descriptors that are not there are left out: -1).
  pollfd fds[3] = {{wl_display_get_fd(display_), POLLIN, 0}, {copied_, POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
  // If a stop signal has already come, poll only looks and does not sleep.
  const int n = poll(fds, 3, StopSignal() != 0 ? 0 : timeout);
  if (n > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
    if (wl_display_read_events(display_) < 0) {
      broken_ = true;
      return;
    }
  } else {
    // Covers a timeout, an interrupted poll and a wake-up by another descriptor alike: each
    // prepared read must end in a read or a cancel.
    wl_display_cancel_read(display_);
  }
  if (wl_display_dispatch_pending(display_) < 0) {
    broken_ = true;
    return;
  }
  if (n > 0 && (fds[1].revents & POLLIN)) {
    std::uint64_t count = 0;
    if (read(copied_, &count, sizeof count) < 0) {
      // Another wake-up read it first: nothing is lost, each surface looks.
    }
    // The counter does not say which surface's buffer is filled, so each one is asked.
    if (window_ && window_->drawing) window_->drawing->TakeCopied();
    for (TOutput& o : outputs_)
      if (o.drawing) o.drawing->TakeCopied();
  }
}

void TWaylandSession::SleepUntil(double at) {
  while (!StopRequested() && Now() < at) Wait(at);
  if (battery_) battery_->Slept(Now());
}

TOnBattery TWaylandSession::Power() {
  const TOnBattery now = battery_ ? battery_->At(Now()) : TOnBattery::Usual;
  if (now != told_) {
    Report(std::string("power: ") + OnBatteryKeyword(now));
    if (window_ && window_->drawing) window_->drawing->SetPaced(now == TOnBattery::Slower);
    for (TOutput& o : outputs_)
      if (o.drawing) o.drawing->SetPaced(now == TOnBattery::Slower);
  }
  told_ = now;
  return now;
}

void TWaylandSession::StayBlack() {
  // Every surface black once, committed (a surface the compositor
  // configures meanwhile too, at its first look); then nothing drawn, the
  // connection and the stop signal waited on (input ends it at once), the
  // power looked at every tenth of a second.
  std::vector<const TWaylandSurface*> black;
  auto blacken = [&black](TOutput& o) {
    if (!o.drawing || !o.drawing->Started()) return;
    TWaylandSurface& d = *o.drawing;
    if (std::find(black.begin(), black.end(), &d) != black.end()) return;
    black.push_back(&d);
    d.TakeSize();  // a surface no run has drawn on yet: its asked size (the next run takes it again)
    d.MakeCurrent();
    const TPixelRect whole{0, 0, static_cast<int>(d.Width()), static_cast<int>(d.Height())};
    d.FillBlack(whole);
    d.Present(TDamage(whole));
    d.WaitShown();
  };
  while (!StopRequested() && Power() == TOnBattery::Black) {
    if (window_) blacken(*window_);
    for (TOutput& o : outputs_) blacken(o);
    Wait(Now() + 0.1);
  }
  if (StopRequested()) return;
  if (window_ && window_->lane) window_->lane->RequestRestart();  // a new structure on the power back
  for (TOutput& o : outputs_)
    if (o.lane) o.lane->RequestRestart();
  battery_->Rested(Now());
}

// A wait until now has a timeout of 0: it handles what is there without sleeping.
void TWaylandSession::Pump() { Wait(Now()); }

bool TWaylandSession::StopRequested() {
  // The connection may also fail in calls made outside Wait, such as those of the drawing; the
  // display's own error state shows that.
  if (!broken_ && display_ && wl_display_get_error(display_) != 0) broken_ = true;
  return StopSignal() != 0 || input_.Ended() || closed_ || broken_;
}

void TWaylandSession::RunStarting(TStepLane& lane) {
  TOutput* o = OutputOf(lane);
  if (!o) return;
  // The size last asked for takes effect here, between structures. The costs are set back too, so
  // the figures told in PhaseBegun are those of one structure.
  o->drawing->TakeSize();
  o->drawing->ResetCosts();
  ++structures_;
  // The lane has not counted this run yet, hence the 1 added: the first structure is reported as
  // 1, and the later notices use the count as it is.
  Report(o->name + ": structure " + std::to_string(lane.RunsStarted() + 1) + ": " +
         SizeText(static_cast<int>(o->drawing->Width()), static_cast<int>(o->drawing->Height())) + " at scale " +
         std::to_string(o->drawing->Scale()) + ", growing");
}

void TWaylandSession::PhaseBegun(TStepLane& lane, TRunPhase phase) {
  TOutput* o = OutputOf(lane);
  if (!o) return;
  std::string what = PhaseName(phase);
  if (phase == TRunPhase::Holding) {
    what = std::to_string(lane.Growth().NodeCount()) + " nodes, holding";
    // Once its last node is committed (the benchmark's end): what presenting
    // the growth cost, told; then the memory freed while it grew given back.
    const std::string name = o->name + ": structure " + std::to_string(lane.RunsStarted());
    TWaylandSurface& drawing = *o->drawing;
    // Runs later, after this method has returned, so the name is captured by value; the drawing is
    // referred to and must still be there. The memory is given back with or without --verbose.
    drawing.WhenCommitted([this, name, &drawing] {
      if (options_.host.verbose) {
        const TWaylandSurface::TCosts& c = drawing.Costs();
        char text[300];
        std::snprintf(text, sizeof text,
                      "%lld frames, %d buffers made in %.3f s, %.3f s waiting for the drawing, %.1f Mpixel copied "
                      "from the picture and %.1f Mpixel from the last buffer in %.3f s, %.1f Mpixel damaged, "
                      "held %.3f s",
                      c.frames, c.buffersMade, c.bufferSeconds, c.finishSeconds,
                      static_cast<double>(c.pixelsCopied) / 1e6, static_cast<double>(c.pixelsKept) / 1e6,
                      c.copySeconds, static_cast<double>(c.pixelsDamaged) / 1e6, c.heldSeconds);
        Report(name + ": its growth committed: " + text);
      }
      GiveBackFreedMemory();
    });
  }
  Report(o->name + ": structure " + std::to_string(lane.RunsStarted()) + ": " + what);
}

void TWaylandSession::StepShown(TStepLane& lane, const TBuildStep& step) {
  if (battery_ && Power() == TOnBattery::Slower && battery_->StepTaken(Now(), step.WaitMs / 1000.0)) {
    const double until = Now() + battery_->RestOwed(Now());
    while (!StopRequested() && Now() < until) Wait(until);  // the connection's events still taken
    battery_->Rested(Now());
  }
  TOutput* o = OutputOf(lane);
  if (!o || !o->rates) return;
  if (step.Drew && step.Next == TRunPhase::Growing) o->rates->CountNodes(1);
  if (o->rates->Update(Now())) {
    // New rates: their box is shown with the next frame.
    const TFpsOverlay::Rect box = o->rates->Area(static_cast<int>(o->drawing->Width()), static_cast<int>(o->drawing->Height()));
    o->drawing->Present(TDamage(TPixelRect{box.left, box.top, box.left + box.width, box.top + box.height}));
  }
}

void TWaylandSession::RunEnded(TStepLane& lane, TRunEndReason reason) {
  TOutput* o = OutputOf(lane);
  if (!o) return;
  Report(o->name + ": structure " + std::to_string(lane.RunsStarted()) + ": " +
         (reason == TRunEndReason::Finished ? std::string("wiped") : RunEndName(reason)));
}

bool TWaylandSession::Run(TWaylandEnd& end, std::string& error, TBatteryWatch battery) {
  running_ = true;
  battery_.emplace(std::move(battery));
  if (!options_.window)
    for (TOutput& o : outputs_)
      if (o.ready && !o.surface) MakeSurface(o);
  if (options_.window) {
    window_ = std::make_unique<TOutput>();
    window_->session = this;
    window_->name = "window";
    MakeSurface(*window_);
    xdg_toplevel_set_min_size(window_->toplevel, 1, 1);
  }
  for (;;) {
    Pump();
    if (StopRequested()) break;
    if (!fault_.empty() && driver_.Lanes().empty()) {
      error = fault_;
      return false;
    }
    if (Power() == TOnBattery::Black) {
      StayBlack();
      continue;
    }
    const double next = driver_.RunDue(Now() + TStepDriver::FrameSeconds);
    if (StopRequested()) break;
    if (next > Now()) Wait(next);
    battery_->Slept(Now());
  }
  // Every run's end (its quadric) with its own context current; the
  // driver has ended them at its stop test, or ends them now.
  driver_.RunDue(Now());
  end = StopSignal() != 0 ? TWaylandEnd::Signal
        : broken_         ? TWaylandEnd::Disconnected
        : input_.Ended()  ? TWaylandEnd::Input
                          : TWaylandEnd::Closed;
  return true;
}

}  // namespace quindle
