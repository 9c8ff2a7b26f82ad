// The session's idle time, told by whoever keeps it: the compositor's idle
// protocol (ext_idle_notifier_v1, else KDE's org_kde_kwin_idle) or, where
// the compositor offers neither (GNOME's mutter), mutter's idle monitor on
// the session bus (org.gnome.Mutter.IdleMonitor). Only watched: nothing here
// inhibits idleness, so the desktop's own blanking and locking come at
// their own times.
//
// One thread: the caller Flush()es, polls Fds() and calls Dispatch() when
// any is readable (or has hung up), which hands it what happened.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quindle {

enum class TIdleEvent {
  Idle,    // the session has been idle for the watch's time
  Active,  // input came back after an Idle
  Gone,    // the compositor (or the bus) went away: nothing more will come
};

class TIdleWatch {
 public:
  virtual ~TIdleWatch() = default;
  // What keeps the time, for the report: "ext-idle-notify", ...
  virtual const char* Source() const = 0;
  // The descriptors to poll for reading.
  virtual std::vector<int> Fds() const = 0;
  // Before each poll: sends what is queued; false when the peer is gone.
  virtual bool Flush() = 0;
  // After a poll that found one readable; appends the events to events.
  virtual void Dispatch(std::vector<TIdleEvent>& events) = 0;
};

// Opens a watch of seconds on the Wayland display (empty: $WAYLAND_DISPLAY,
// else wayland-0), or on the session bus's GNOME idle monitor when the
// compositor has no idle protocol; the Wayland connection is kept either
// way, so that the watch ends (Gone) with the session. null with a
// one-line message when none can be had. $QUINDLE3D_IDLE_SOURCE set to
// "ext-idle-notify", "kwin-idle" or "gnome" takes only that one (for the
// tests: each way under a compositor that offers more than one).
std::unique_ptr<TIdleWatch> OpenIdleWatch(const std::string& display, unsigned seconds, std::string& error);

}  // namespace quindle
