/*
 * Finds a source of idle notices for the session and turns its callbacks into TIdleEvent values.
 * OpenIdleWatch tries the compositor's own protocols first, then mutter's monitor on the session
 * bus, unless the environment names one source. The callbacks run inside Flush or Dispatch and
 * only append to a pending list, which Dispatch hands to the caller in order. The caller repeats
 * one round: Flush, poll on Fds, Dispatch; a false Flush or a Gone event means a connection is
 * lost.
 */
#include "wayland/idle_watch.h"

#include <systemd/sd-bus.h>
#include <wayland-client.h>

#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

namespace quindle {
namespace {

constexpr char MutterName[] = "org.gnome.Mutter.IdleMonitor";
constexpr char MutterPath[] = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr char MutterInterface[] = "org.gnome.Mutter.IdleMonitor";

// The globals an idle watch can use, from the registry's first round.
struct TGlobals {
  wl_seat* seat = nullptr;
  ext_idle_notifier_v1* notifier = nullptr;
  org_kde_kwin_idle* kwinIdle = nullptr;
  // Set before the registry's round; a protocol not wanted is never bound, even when the
  // compositor offers it.
  bool wantExt = true, wantKwin = true;
};

// Called once for each global the compositor announces. The null tests keep the first of each
// kind, so with several seats only the first announced is watched. Version 1 is bound whatever is
// offered, so only requests of version 1 may be used on these objects.
void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t /*version*/) {
  TGlobals& g = *static_cast<TGlobals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g.seat)
    g.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && g.wantExt && !g.notifier)
    g.notifier = static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
  else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && g.wantKwin && !g.kwinIdle)
    g.kwinIdle = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
}
// Nothing to do, but the slot must be filled: libwayland aborts on an event whose listener entry
// is null.
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {Global, GlobalRemove};

// The Wayland connection, kept by every kind of watch: its hang-up is the
// session's end.
class TWaylandWatch : public TIdleWatch {
 public:
  explicit TWaylandWatch(wl_display* display) : display_(display) {}
  // The watch owns the display and what was bound on it. Proxies go before the connection they
  // belong to, and the flush sends the destroy requests, which are only buffered until then.
  ~TWaylandWatch() override {
    if (extNotification_) ext_idle_notification_v1_destroy(extNotification_);
    if (kwinTimeout_) org_kde_kwin_idle_timeout_release(kwinTimeout_);
    if (globals_.notifier) ext_idle_notifier_v1_destroy(globals_.notifier);
    if (globals_.kwinIdle) org_kde_kwin_idle_destroy(globals_.kwinIdle);
    if (globals_.seat) wl_seat_destroy(globals_.seat);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
  }

  // The registry's round; which protocols to take.
  bool ReadGlobals(bool ext, bool kwin) {
    globals_.wantExt = ext;
    globals_.wantKwin = kwin;
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &RegistryListener, &globals_);
    // The compositor answers the roundtrip after announcing its globals, so Global has run for
    // each of them when this returns.
    const bool ok = wl_display_roundtrip(display_) >= 0;
    wl_registry_destroy(registry);  // no global added later is wanted
    return ok;
  }

  // The compositor's own watch, when it has one (and a seat).
  bool WatchOnWayland(unsigned seconds) {
    if (!globals_.seat) return false;
    // The longest time the command line allows, 86400 s, gives 86,400,000 ms, well inside 32 bits;
    // a caller with a larger range would need a check here.
    const uint32_t ms = seconds * 1000u;
    if (globals_.notifier) {
      extNotification_ = ext_idle_notifier_v1_get_idle_notification(globals_.notifier, ms, globals_.seat);
      // Static because libwayland keeps the pointer, not a copy. The listener is added before the
      // next dispatch, so no event can arrive without one.
      static const ext_idle_notification_v1_listener listener = {
          [](void* self, ext_idle_notification_v1*) { static_cast<TWaylandWatch*>(self)->Push(TIdleEvent::Idle); },
          [](void* self, ext_idle_notification_v1*) { static_cast<TWaylandWatch*>(self)->Push(TIdleEvent::Active); }};
      ext_idle_notification_v1_add_listener(extNotification_, &listener, this);
      source_ = "ext-idle-notify";
      return true;
    }
    if (globals_.kwinIdle) {
      kwinTimeout_ = org_kde_kwin_idle_get_idle_timeout(globals_.kwinIdle, globals_.seat, ms);
      static const org_kde_kwin_idle_timeout_listener listener = {
          [](void* self, org_kde_kwin_idle_timeout*) { static_cast<TWaylandWatch*>(self)->Push(TIdleEvent::Idle); },
          [](void* self, org_kde_kwin_idle_timeout*) {
            static_cast<TWaylandWatch*>(self)->Push(TIdleEvent::Active);
          }};
      org_kde_kwin_idle_timeout_add_listener(kwinTimeout_, &listener, this);
      source_ = "kwin-idle";
      return true;
    }
    return false;
  }

  const char* Source() const override { return source_; }
  std::vector<int> Fds() const override { return {wl_display_get_fd(display_)}; }
  bool Flush() override {
    if (wl_display_dispatch_pending(display_) < 0) return false;
    // EAGAIN means the socket is full for now, which is not a lost connection; the rest stays
    // buffered for a later flush.
    return wl_display_flush(display_) >= 0 || errno == EAGAIN;
  }
  void Dispatch(std::vector<TIdleEvent>& events) override {
    DispatchWayland();
    Take(events);
  }

 protected:
  void Push(TIdleEvent e) { pending_.push_back(e); }
  // Reads and dispatches only when the display has something (or hung
  // up): a read with nothing there would block.
  void DispatchWayland() {
    // A zero timeout only asks. In TGnomeWatch the wake-up may have come from the bus, with
    // nothing on the Wayland side.
    pollfd fd = {wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&fd, 1, 0) > 0 && wl_display_dispatch(display_) < 0) Push(TIdleEvent::Gone);
  }
  void Take(std::vector<TIdleEvent>& events) {
    events.insert(events.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }
  wl_display* display_;
  const char* source_ = "none";

 private:
  TGlobals globals_;
  ext_idle_notification_v1* extNotification_ = nullptr;
  org_kde_kwin_idle_timeout* kwinTimeout_ = nullptr;
  std::vector<TIdleEvent> pending_;
};

// mutter's idle monitor: one idle watch (mutter fires it each time the idle
// time reaches it) and, after each, a user-active watch (fired once, at the
// next input), both by the WatchFired signal.
class TGnomeWatch : public TWaylandWatch {
 public:
  TGnomeWatch(wl_display* display, sd_bus* bus) : TWaylandWatch(display), bus_(bus) { source_ = "gnome"; }
  // The watches are removed while the bus is still open, and an id of 0 means there is none to
  // remove. The base destructor closes the Wayland connection afterwards.
  ~TGnomeWatch() override {
    if (slot_) sd_bus_slot_unref(slot_);
    for (uint32_t id : {idleId_, activeId_})
      if (id) sd_bus_call_method(bus_, MutterName, MutterPath, MutterInterface, "RemoveWatch", nullptr, nullptr, "u", id);
    sd_bus_flush_close_unref(bus_);
  }

  bool Watch(unsigned seconds, std::string& error) {
    // The match comes before AddIdleWatch, so that no signal of the new watch is missed. sd-bus
    // returns errors as negative errno values, hence strerror(-r).
    int r = sd_bus_match_signal(bus_, &slot_, MutterName, MutterPath, MutterInterface, "WatchFired", &TGnomeWatch::Fired,
                                this);
    if (r < 0) {
      error = std::string("the session bus refused a match for mutter's WatchFired: ") + std::strerror(-r);
      return false;
    }
    return Call("AddIdleWatch", static_cast<uint64_t>(seconds) * 1000u, idleId_, error);
  }

  std::vector<int> Fds() const override { return {wl_display_get_fd(display_), sd_bus_get_fd(bus_)}; }
  bool Flush() override {
    if (!TWaylandWatch::Flush()) return false;
    return Process();
  }
  void Dispatch(std::vector<TIdleEvent>& events) override {
    DispatchWayland();
    if (!Process()) Push(TIdleEvent::Gone);
    Take(events);
  }

 private:
  bool Process() {
    int r;
    // Each call handles at most one message and returns above 0 while there may be more, 0 when
    // nothing is left, and below 0 on failure.
    while ((r = sd_bus_process(bus_, nullptr)) > 0) {
    }
    return r >= 0;
  }

  bool Call(const char* method, uint64_t ms, uint32_t& id, std::string& error) {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // The arguments are variadic, so their types must fit the signature: "t" takes the 64-bit ms,
    // while the empty one takes nothing and ms is ignored. Either method answers with the new
    // watch's id.
    int r = std::strcmp(method, "AddIdleWatch") == 0
                ? sd_bus_call_method(bus_, MutterName, MutterPath, MutterInterface, method, &e, &reply, "t", ms)
                : sd_bus_call_method(bus_, MutterName, MutterPath, MutterInterface, method, &e, &reply, "");
    if (r >= 0) r = sd_bus_message_read(reply, "u", &id);
    if (r < 0) error = std::string("GNOME's idle monitor (") + MutterName + "): " +
                       (e.message ? e.message : std::strerror(-r));
    sd_bus_error_free(&e);
    sd_bus_message_unref(reply);
    return r >= 0;
  }

  static int Fired(sd_bus_message* m, void* data, sd_bus_error*) {
    TGnomeWatch& self = *static_cast<TGnomeWatch*>(data);
    uint32_t id = 0;
    // 0 stands for no watch in idleId_ and activeId_, so it must not be compared with them.
    if (sd_bus_message_read(m, "u", &id) < 0 || id == 0) return 0;
    if (id == self.idleId_) {
      self.Push(TIdleEvent::Idle);
      // The user-active watch is fired once and then gone on mutter's side.
      std::string error;
      // Skipped while an earlier user-active watch still waits. With idle watch 5, signal 5 queues
      // Idle and may bring id 6; signal 6 queues Active and clears it, so the next signal 5 asks
      // for a new one. A failed call leaves 0, and the next idle time tries again.
      if (!self.activeId_ && !self.Call("AddUserActiveWatch", 0, self.activeId_, error)) self.activeId_ = 0;
    } else if (id == self.activeId_) {
      self.activeId_ = 0;
      self.Push(TIdleEvent::Active);
    }
    return 0;
  }

  sd_bus* bus_;
  sd_bus_slot* slot_ = nullptr;
  uint32_t idleId_ = 0, activeId_ = 0;
};

}  // namespace

std::unique_ptr<TIdleWatch> OpenIdleWatch(const std::string& display, unsigned seconds, std::string& error) {
  const char* only = std::getenv("QUINDLE3D_IDLE_SOURCE");
  const std::string source = only ? only : "";
  if (!source.empty() && source != "ext-idle-notify" && source != "kwin-idle" && source != "gnome") {
    error = "QUINDLE3D_IDLE_SOURCE: '" + source + "' is none of ext-idle-notify, kwin-idle, gnome";
    return nullptr;
  }
  // Null lets libwayland take WAYLAND_DISPLAY, else wayland-0; the error message below follows the
  // same choice.
  wl_display* d = wl_display_connect(display.empty() ? nullptr : display.c_str());
  if (!d) {
    const char* name = display.empty() ? std::getenv("WAYLAND_DISPLAY") : display.c_str();
    error = std::string("cannot connect to the Wayland display ") + (name && *name ? name : "wayland-0");
    return nullptr;
  }
  const bool ext = source.empty() || source == "ext-idle-notify";
  const bool kwin = source.empty() || source == "kwin-idle";
  if (ext || kwin) {
    // The watch owns d from here on, so the early returns close the connection through its
    // destructor.
    auto watch = std::make_unique<TWaylandWatch>(d);
    if (!watch->ReadGlobals(ext, kwin)) {
      error = "the Wayland display went away";
      return nullptr;
    }
    if (watch->WatchOnWayland(seconds)) return watch;
    // A source named in the environment is not replaced by another one.
    if (!source.empty()) {
      error = "the compositor offers no " + source + " idle protocol (or no seat)";
      return nullptr;
    }
    // Its own connection goes with it; GNOME's watch takes a new one.
    watch.reset();
    d = wl_display_connect(display.empty() ? nullptr : display.c_str());
    if (!d) {
      error = "the Wayland display went away";
      return nullptr;
    }
  }
  sd_bus* bus = nullptr;
  int r = sd_bus_open_user(&bus);
  if (r < 0) {
    // No watch owns d yet, so it is closed by hand; TGnomeWatch takes over both d and bus below.
    wl_display_disconnect(d);
    error = "the compositor offers no idle protocol (ext_idle_notifier_v1, org_kde_kwin_idle), and there is no "
            "session bus for GNOME's idle monitor: " + std::string(std::strerror(-r));
    return nullptr;
  }
  auto watch = std::make_unique<TGnomeWatch>(d, bus);
  if (!watch->Watch(seconds, error)) {
    error = "the compositor offers no idle protocol (ext_idle_notifier_v1, org_kde_kwin_idle), and " + error;
    return nullptr;
  }
  return watch;
}

}  // namespace quindle
