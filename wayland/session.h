// quindle3d-wayland's connection to the compositor and everything on it:
// the globals it binds, an output's surface and lane each (or one ordinary
// window), the seats' input, and the step driver's platform with the loop
// that waits on the connection's descriptor and the stop signal's.
//
// Who owns what: the session owns the outputs, their surfaces and lanes,
// and the input rule; each output's surface is made once the output has
// told its size and scale, gets its lane (its own TGrowth) at its role's
// first configure, and goes with the lane (LaneRemoved) when the output
// goes or the compositor closes its surface. One thread: the surfaces take
// turns, each making its own context current (TBuildSurface::MakeCurrent).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "scene/growth.h"
#include "scene/scene_settings.h"
#include "scene/step_driver.h"
#include "settings/on_battery.h"
#include "wayland/egl_surface.h"
#include "wayland/input_rule.h"
#include "wayland/options.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_output;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;

namespace quindle {

// Why the saver ended.
enum class TWaylandEnd {
  Signal,      // SIGTERM or SIGINT
  Input,       // a key, a click, a touch, or the pointer moved beyond the tolerance
  Closed,      // the compositor closed the window or every surface
  Disconnected,  // the connection broke (the compositor went away)
};

const char* WaylandEndName(TWaylandEnd end);

class TWaylandSession : public TStepPlatform {
 public:
  struct TOutput;
  struct TSeat;

  TWaylandSession(const TWaylandOptions& options, const TSceneSettings& settings);
  ~TWaylandSession() override;
  TWaylandSession(const TWaylandSession&) = delete;
  TWaylandSession& operator=(const TWaylandSession&) = delete;

  // Connects and binds the globals. False with a one-line message (a
  // compositor that offers neither the layer shell nor xdg-shell is one).
  bool Connect(std::string& error);
  // Grows structures on every output (or in the window) until the saver
  // ends; a fault after the start (no surface could be made anywhere)
  // comes back as false with its message. On battery as battery says
  // (settings/on_battery.h): Slower rests after each node, Black leaves
  // every surface black, drawing nothing and waiting on the connection,
  // until the power comes back (every run then starts again) or the end.
  bool Run(TWaylandEnd& end, std::string& error, TBatteryWatch battery);

  // TStepPlatform
  double Now() override;
  void SleepUntil(double at) override;
  void Pump() override;
  bool StopRequested() override;
  void SavePicture(TStepLane&) override {}  // never asked: no wallpaper here
  void RunStarting(TStepLane& lane) override;
  void PhaseBegun(TStepLane& lane, TRunPhase phase) override;
  void StepShown(TStepLane& lane, const TBuildStep& step) override;
  void RunEnded(TStepLane& lane, TRunEndReason reason) override;
  void LaneRemoved(TStepLane& lane) override;

  // For the listeners (session.cpp).
  void AddGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  void RemoveGlobal(std::uint32_t name);
  void OutputReady(TOutput& output);
  // The role's configure, its size in output.configuredWidth and
  // configuredHeight: a size or scale unlike the running structure's
  // restarts it.
  void Configured(TOutput& output);
  void SurfaceClosed(TOutput& output);
  // An output's new scale is done (or the window entered or left an
  // output): the last configure's size at the new scale, as Configured.
  void ScaleChanged(TOutput& output);
  TInputRule& Input() { return input_; }
  const TWaylandOptions& Options() const { return options_; }
  xdg_wm_base* WmBase() const { return wmBase_; }
  void Report(const std::string& line) const;
  int ScaleOfOutput(const wl_output* output) const;

 private:
  // Waits for the connection or the stop signal, at most until `at` (Now()
  // seconds; infinity: no limit), and reads what came.
  void Wait(double at);
  void MakeSurface(TOutput& output);
  void Drop(TOutput& output);
  // The output (or the window) whose lane this is: the lane's host.
  TOutput* OutputOf(const TStepLane& lane);
  // What the power source asks for now, told under --verbose when it changes.
  TOnBattery Power();
  // Black: every surface black until the power comes back or a stop.
  void StayBlack();

  TWaylandOptions options_;
  TSceneSettings settings_;
  TInputRule input_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  TPresentWay way_ = TPresentWay::Window;
  xdg_wm_base* wmBase_ = nullptr;
  zwlr_layer_shell_v1* layerShell_ = nullptr;
  std::list<TOutput> outputs_;  // stable addresses: the listeners hold them
  std::list<TSeat> seats_;
  std::unique_ptr<TOutput> window_;  // --window: the one surface, on no output of its own
  TEglDisplay egl_;
  TStepDriver driver_{*this};
  bool running_ = false;  // Run has begun: outputs told from now on are covered at once
  bool closed_ = false;   // the compositor closed the window
  bool broken_ = false;  // the connection failed
  int copied_ = -1;      // eventfd: a copies' thread has filled a buffer
  std::string fault_;    // a surface that could not be made
  int structures_ = 0;
  std::optional<TBatteryWatch> battery_;  // while Run runs
  TOnBattery told_ = TOnBattery::Usual;
};

}  // namespace quindle
