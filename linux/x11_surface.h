// The build cycle's surface on an X11 window (TGlxWindow), and the step
// driver's platform there: the driver side of the host (the window's events,
// the stop, --delay, --verbose), which the one step driver runs. What
// reaches the screen, and when, is the presenter's (x11_presenter.h): the
// driver hands it each step's changes (Present) and waits for it before
// every wait and every phase it tells (WaitShown); the platform's pump passes
// it the window's events. The surface owns its size (the window's at the
// start of each run), the platform the stop request.
//
// On X the program is the full-screen saver itself (xscreensaver or another
// locker makes and covers the screen with the window; a window of our own is
// for looking): every run holds and wipes. There is no desktop image, so it
// draws on black (ClearScreen on), and it never saves a wallpaper.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "linux/glx_window.h"
#include "linux/x11_presenter.h"
#include "scene/build_cycle.h"
#include "scene/growth.h"
#include "scene/step_driver.h"
#include "settings/config_record.h"
#include "settings/on_battery.h"

namespace quindle {

// Why the saver stopped.
enum class TSaverEnd {
  Signal,      // SIGTERM or SIGINT
  WindowGone,  // the window was destroyed under it
  Input,       // a key, a click or the close button on a window of our own
};

// What a run draws on: the window, or one monitor's part of it (a root
// window that spans monitors), at the size it had when the run started.
// What reaches the screen, and when, is the presenter's: the surface hands
// it the changed rectangles at the surface's place in the window.
class TX11Surface : public TBuildSurface {
 public:
  TX11Surface(TGlxWindow& window, TX11Presenter& presenter);
  // The surface's place for the next run: the whole window, or the part of
  // it given (window pixels, rows from the top; clipped to the window).
  void TakeWholeWindow();
  void TakePlace(const TPixelRect& place);
  const TPixelRect& Place() const { return place_; }

  std::uint32_t Width() const override { return static_cast<std::uint32_t>(place_.Right - place_.Left); }
  std::uint32_t Height() const override { return static_cast<std::uint32_t>(place_.Bottom - place_.Top); }
  unsigned DrawBuffer() override { return presenter_.DrawBuffer(); }
  // No desktop image on X: the rectangle turns black.
  void CopyFromSnapshot(const TPixelRect& rect) override { FillBlack(rect); }
  void FillBlack(const TPixelRect& rect) override;
  void Present(const TDamage& changed) override;
  void WaitShown() override { presenter_.WaitShown(); }
  // The viewport at the surface's place; a part of the window also confines
  // every clear and every drawing to itself (the scissor box), so that the
  // runs of the monitors beside it keep their pictures.
  void SetViewport() override;
  // Several surfaces share the window's one context: each puts its own
  // viewport back before its steps.
  void MakeCurrent() override { SetViewport(); }

 private:
  TGlxWindow& window_;
  TX11Presenter& presenter_;
  TPixelRect place_{0, 0, 1, 1};
};

// The step driver's platform on X (the driver side of the host): the
// window's events handed to the presenter, the stop (a signal, the window
// gone, input on a window of our own), a new size restarting the runs,
// sleeps that a stop signal cuts short, and --verbose's line for each phase
// of each structure. Owns one lane per part of the window the runs draw on
// (one, or one per monitor), each with its surface and node store.
class TX11Platform : public TStepPlatform {
 public:
  // battery: how the saver follows the power source (settings/on_battery.h).
  TX11Platform(TGlxWindow& window, TX11Presenter& presenter, const TSceneSettings& settings,
               const TLaneOptions& options, bool verbose, TBatteryWatch battery);
  ~TX11Platform() override;

  // Lays the window out as use says over monitors (none: the whole window
  // is one part), adding the lanes to driver, which the platform then
  // keeps up to date as the window's size changes.
  void Start(TStepDriver& driver, TMonitorsWay use, const std::vector<TPixelRect>& monitors);
  // Asked again whenever the window changes size (RandR changes the root's
  // with the monitors); nothing: the layout stays as it is.
  std::function<std::vector<TPixelRect>()> QueryMonitors;

  // Why the saver stopped, once StopRequested has said so.
  TSaverEnd End() const { return end_; }
  // Nodes drawn so far over every lane (the rates' count).
  std::uint64_t NodesDrawn() const { return nodesDrawn_; }

  double Now() override;
  void SleepUntil(double at) override;
  void Pump() override;
  bool StopRequested() override;
  // Never asked: the saver on X saves no wallpaper.
  void SavePicture(TStepLane& lane) override;
  // The window's events first (a stop, or a new size, that came since the
  // last run), then the lane's surface takes its place.
  // Both also follow the power source: Slower rests after each node (the
  // picture on the screen first, so that the copy counts as work), Black
  // covers the window in black and waits there, taking the window's events,
  // until the power comes back or the saver ends; every run then starts
  // again.
  void RunStarting(TStepLane& lane) override;
  void PhaseBegun(TStepLane& lane, TRunPhase phase) override;
  void StepShown(TStepLane& lane, const TBuildStep& step) override;
  void RunEnded(TStepLane& lane, TRunEndReason reason) override;
  void LaneRemoved(TStepLane& lane) override;

 private:
  struct TPart;  // a lane, its surface, its node store and its place; its lane's host
  // The parts use gives on the window of this size over these monitors.
  static std::vector<TPixelRect> Layout(TMonitorsWay use, const std::vector<TPixelRect>& monitors, int width,
                                        int height);
  // Makes the lanes follow layout: every run starts again (the places
  // moved), parts added or taken away where the number changed.
  void Follow(const std::vector<TPixelRect>& layout);
  void Report(const TStepLane& lane, const char* what);
  // What the power source asks for now; step: the step just shown (Slower
  // rests after it), none before a run.
  void FollowPower(const TBuildStep* step);
  // Black: the window black until the power comes back or a stop.
  void StayBlack();

  TGlxWindow& window_;
  TX11Presenter& presenter_;
  const TSceneSettings settings_;
  const TLaneOptions options_;
  bool verbose_;
  TStepDriver* driver_ = nullptr;
  TMonitorsWay use_ = TMonitorsWay::Across;
  std::vector<TPixelRect> monitors_;
  std::vector<std::unique_ptr<TPart>> parts_;    // in the layout's order
  std::vector<std::unique_ptr<TPart>> leaving_;  // taken away, until the driver lets them go
  int structures_ = 0;
  std::uint64_t nodesDrawn_ = 0;
  bool ended_ = false;
  TSaverEnd end_ = TSaverEnd::Signal;
  TBatteryWatch battery_;
  TOnBattery told_ = TOnBattery::Usual;  // the last choice in effect --verbose told
};

// Grows structures one after another until the saver ends, the record used
// as the saver's (ClearScreen on, SaveWallpaper off): every run holds and
// wipes, nodes are shown at most once per display frame, and nodeDelay
// seconds (--delay) pass after each node. On a window over several monitors
// (monitors not empty) the runs go as use says; on battery as battery says.
// Returns why it ended.
TSaverEnd RunSaver(TGlxWindow& window, TX11Presenter& presenter, const TConfiguration& record, bool verbose,
                   double nodeDelay, TMonitorsWay use, const std::vector<TPixelRect>& monitors,
                   const std::function<std::vector<TPixelRect>()>& queryMonitors, TBatteryWatch battery);

}  // namespace quindle
