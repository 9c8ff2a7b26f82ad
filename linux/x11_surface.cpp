#include "linux/x11_surface.h"

#include <time.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>

#include "linux/stop_signals.h"
#include "scene/pixels.h"
#include "scene/scene_settings.h"
#include "scene/step_driver.h"

namespace quindle {

namespace {

double MonotonicSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// While a structure grows, Mesa's software renderer allocates and frees
// blocks of 64 KiB and 512 KiB by the thousand a second (some 50 to 85 MB
// live at a time at 1920x1080); the C library keeps what was freed in its
// heap, so the process's resident memory rose well above that over the
// first minutes (docs/RELIABILITY.md). Once a structure is grown, nothing is drawn
// for the hold and the wipe: what is free goes back to the system then, and
// the resident memory cannot creep from one structure to the next.
void GiveBackFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

TX11Surface::TX11Surface(TGlxWindow& window, TX11Presenter& presenter) : window_(window), presenter_(presenter) {}

void TX11Surface::TakeSize() {
  width_ = static_cast<std::uint32_t>(std::max(window_.Width(), 1));
  height_ = static_cast<std::uint32_t>(std::max(window_.Height(), 1));
}

void TX11Surface::FillBlack(const TPixelRect& rect) {
  const TPixelRect r = rect.Clipped(static_cast<int>(width_), static_cast<int>(height_));
  if (r.Empty()) return;
  // Into the buffer the run draws into, so that it is part of the kept
  // picture; shown by the next Present.
  FillBlackRows(static_cast<int>(width_), static_cast<int>(height_), r.Left, r.Top, r.Right - r.Left,
                r.Bottom - r.Top);
}

TX11Platform::TX11Platform(TGlxWindow& window, TX11Presenter& presenter, TX11Surface& surface, bool verbose)
    : window_(window), presenter_(presenter), surface_(surface), verbose_(verbose) {}

void TX11Platform::Report(const char* what) {
  if (verbose_) std::fprintf(stderr, "quindle3d: structure %d: %s\n", structure_, what);
}

double TX11Platform::Now() { return MonotonicSeconds(); }

void TX11Platform::SleepUntil(double at) {
  const double seconds = at - Now();
  if (seconds > 0) SleepUnlessStopped(static_cast<std::uint64_t>(seconds * 1e6));
}

void TX11Platform::Pump() {
  const TGlxWindow::Events events = window_.Poll();
  presenter_.Handle(events);
  if (!ended_) {
    if (events.gone) {
      ended_ = true;
      end_ = TSaverEnd::WindowGone;
    } else if (events.input) {
      ended_ = true;
      end_ = TSaverEnd::Input;
    }
  }
  // The run ends after this step; the next one starts at the new size.
  if (events.resized && !ended_ && lane_ != nullptr) lane_->RequestRestart();
}

bool TX11Platform::StopRequested() {
  if (!ended_ && StopSignal() != 0) {
    ended_ = true;
    end_ = TSaverEnd::Signal;
  }
  return ended_;
}

void TX11Platform::SavePicture(TStepLane&) { throw ESaveError("the saver on X saves no wallpaper"); }

void TX11Platform::RunStarting(TStepLane& lane) {
  lane_ = &lane;
  // A stop between two runs ends the saver before another node is drawn;
  // a new size that came meanwhile is the next run's.
  Pump();
  if (StopRequested()) return;
  surface_.TakeSize();
  ++structure_;
  char what[64];
  std::snprintf(what, sizeof what, "%ux%u, growing", static_cast<unsigned>(surface_.Width()),
                static_cast<unsigned>(surface_.Height()));
  Report(what);
}

void TX11Platform::PhaseBegun(TStepLane& lane, TRunPhase phase) {
  if (phase == TRunPhase::Holding) {
    char what[64];
    std::snprintf(what, sizeof what, "%d nodes, holding", static_cast<int>(lane.Growth().NodeCount()));
    Report(what);
    GiveBackFreedMemory();  // in the hold's time, not the growth's
  } else if (phase == TRunPhase::Wiping) {
    Report("wiping");
  }
}

void TX11Platform::RunEnded(TStepLane&, TRunEndReason reason) {
  switch (reason) {
    case TRunEndReason::Stopped: Report("stopped"); break;
    case TRunEndReason::Restarted: Report("restarted"); break;
    default: Report("wiped"); break;
  }
}

TSaverEnd RunSaver(TGlxWindow& window, TX11Presenter& presenter, const TConfiguration& record, TGrowth& growth,
                   bool verbose, double nodeDelay) {
  TSceneSettings settings = Bounded(record);
  settings.ClearScreen = true;     // no desktop image on X: draw on black
  settings.SaveWallpaper = false;  // a Windows feature
  TX11Surface surface(window, presenter);
  TX11Platform platform(window, presenter, surface, verbose);
  // On X the program is the full-screen saver itself: every run holds and
  // wipes. A copy to the X server costs more for being one than for its
  // pixels: the nodes of one display frame share one.
  TLaneOptions options;
  options.Style = TRunStyle{true, true};
  options.NodeDelay = nodeDelay;
  TStepLane lane(surface, growth, settings, options);
  TStepDriver driver(platform);
  driver.Add(lane);
  driver.Run();
  return platform.End();
}

}  // namespace quindle
