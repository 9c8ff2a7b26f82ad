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

#include "linux/glx_window.h"
#include "linux/x11_presenter.h"
#include "scene/build_cycle.h"
#include "scene/growth.h"
#include "scene/step_driver.h"
#include "settings/config_record.h"

namespace quindle {

// Why the saver stopped.
enum class TSaverEnd {
  Signal,      // SIGTERM or SIGINT
  WindowGone,  // the window was destroyed under it
  Input,       // a key, a click or the close button on a window of our own
};

// What a run draws on: the window, at the size it had when the run
// started. What reaches the screen, and when, is the presenter's.
class TX11Surface : public TBuildSurface {
 public:
  TX11Surface(TGlxWindow& window, TX11Presenter& presenter);
  // The window's size becomes the surface's, for the next run.
  void TakeSize();

  std::uint32_t Width() const override { return width_; }
  std::uint32_t Height() const override { return height_; }
  unsigned DrawBuffer() override { return presenter_.DrawBuffer(); }
  // No desktop image on X: the rectangle turns black.
  void CopyFromSnapshot(const TPixelRect& rect) override { FillBlack(rect); }
  void FillBlack(const TPixelRect& rect) override;
  void Present(const TDamage& changed) override { presenter_.Present(changed); }
  void WaitShown() override { presenter_.WaitShown(); }

 private:
  TGlxWindow& window_;
  TX11Presenter& presenter_;
  std::uint32_t width_ = 1, height_ = 1;
};

// The step driver's platform on X (the driver side of the host): the
// window's events handed to the presenter, the stop (a signal, the window
// gone, input on a window of our own), a new size restarting the run,
// sleeps that a stop signal cuts short, and --verbose's line for each phase
// of each structure.
class TX11Platform : public TStepPlatform {
 public:
  TX11Platform(TGlxWindow& window, TX11Presenter& presenter, TX11Surface& surface, bool verbose);

  // Why the saver stopped, once StopRequested has said so.
  TSaverEnd End() const { return end_; }

  double Now() override;
  void SleepUntil(double at) override;
  void Pump() override;
  bool StopRequested() override;
  // Never asked: the saver on X saves no wallpaper.
  void SavePicture(TStepLane& lane) override;
  // The window's events first (a stop, or a new size, that came since the
  // last run), then the surface takes the window's size.
  void RunStarting(TStepLane& lane) override;
  void PhaseBegun(TStepLane& lane, TRunPhase phase) override;
  void RunEnded(TStepLane& lane, TRunEndReason reason) override;

 private:
  void Report(const char* what);

  TGlxWindow& window_;
  TX11Presenter& presenter_;
  TX11Surface& surface_;
  bool verbose_;
  TStepLane* lane_ = nullptr;  // the lane whose run is under way
  int structure_ = 0;
  bool ended_ = false;
  TSaverEnd end_ = TSaverEnd::Signal;
};

// Grows structures one after another into growth until the saver ends, the
// record used as the saver's (ClearScreen on, SaveWallpaper off): every run
// holds and wipes, nodes are shown at most once per display frame, and
// nodeDelay seconds (--delay) pass after each node. Returns why it ended.
TSaverEnd RunSaver(TGlxWindow& window, TX11Presenter& presenter, const TConfiguration& record, TGrowth& growth,
                   bool verbose, double nodeDelay);

}  // namespace quindle
