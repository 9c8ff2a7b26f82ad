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

// Shows what steps changed at most once per display frame (about 16 ms),
// or at once when asked.
class TFramePacer {
 public:
  explicit TFramePacer(TBuildSurface& surface) : surface_(surface) {}
  void Add(const TDamage& changed) { pending_.Add(changed); }
  void Show(bool now) {
    if (pending_.Empty()) return;
    const double at = MonotonicSeconds();
    if (!now && last_ >= 0 && at - last_ < TStepDriver::FrameSeconds) return;
    surface_.Present(pending_);
    pending_.Clear();
    last_ = at;
  }

 private:
  TBuildSurface& surface_;
  TDamage pending_;
  double last_ = -1;
};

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

TX11Surface::TX11Surface(TGlxWindow& window, TX11Presenter& presenter, bool verbose)
    : window_(window), presenter_(presenter), verbose_(verbose) {}

void TX11Surface::Report(const char* what) {
  if (verbose_) std::fprintf(stderr, "quindle3d: structure %d: %s\n", structure_, what);
}

void TX11Surface::Poll() {
  const TGlxWindow::Events events = window_.Poll();
  presenter_.Handle(events);
  if (!ended_) {
    if (events.gone) {
      ended_ = true;
      end_ = TSaverEnd::WindowGone;
    } else if (events.input) {
      ended_ = true;
      end_ = TSaverEnd::Input;
    } else if (StopSignal() != 0) {
      ended_ = true;
      end_ = TSaverEnd::Signal;
    }
  }
  // The run ends after this step; the next one starts at the new size.
  if (events.resized && !ended_) restart_ = true;
}

void TX11Surface::Sleep(std::uint64_t microseconds) {
  WaitShown();
  SleepUnlessStopped(microseconds);
}

void TX11Surface::FillBlack(const TPixelRect& rect) {
  const TPixelRect r = rect.Clipped(static_cast<int>(width_), static_cast<int>(height_));
  if (r.Empty()) return;
  // Into the buffer the run draws into, so that it is part of the kept
  // picture; shown by the next Present.
  FillBlackRows(static_cast<int>(width_), static_cast<int>(height_), r.Left, r.Top, r.Right - r.Left,
                r.Bottom - r.Top);
}

void TX11Surface::RunSteps(TBuildRun& run, const TGrowth& growth) {
  TFramePacer pacer(*this);
  TRunPhase told = TRunPhase::Growing;  // the last phase reported
  while (run.Phase() != TRunPhase::Done) {
    // A phase is told as its first step begins: what came before is on
    // screen by then.
    if (run.Phase() != told) {
      told = run.Phase();
      WaitShown();
      if (told == TRunPhase::Holding) {
        char what[64];
        std::snprintf(what, sizeof what, "%d nodes, holding", static_cast<int>(growth.NodeCount()));
        Report(what);
        GiveBackFreedMemory();  // in the hold's time, not the growth's
      } else if (told == TRunPhase::Wiping) {
        Report("wiping");
      }
    }
    const TRunPhase phase = run.Phase();
    const TBuildStep step = run.Step();
    const bool node = phase == TRunPhase::Growing && step.Drew;
    pacer.Add(step.Changed);
    Poll();
    if (ended_ || restart_) return;  // nothing more of this run is to be seen
    // Nodes drawn within a frame share a copy; what comes before a wait (the
    // hold, the wipe, --delay) or the end of the growth is shown before it.
    const bool paused = node && nodeDelay_ > 0;
    pacer.Show(paused || step.WaitMs > 0 || step.Next != TRunPhase::Growing);
    if (paused) Sleep(nodeDelay_);  // --delay: only the growth; the hold and the wipe keep their time
    if (step.WaitMs > 0) Sleep(static_cast<std::uint64_t>(step.WaitMs) * 1000);
  }
}

TSaverEnd TX11Surface::Run(const TConfiguration& record, TGrowth& growth) {
  TSceneSettings settings = Bounded(record);
  settings.ClearScreen = true;     // no desktop image on X: draw on black
  settings.SaveWallpaper = false;  // a Windows feature
  for (;;) {
    // A stop between two runs ends the saver before another node is drawn;
    // a new size that came meanwhile is the next run's.
    Poll();
    if (ended_) break;
    width_ = static_cast<std::uint32_t>(std::max(window_.Width(), 1));
    height_ = static_cast<std::uint32_t>(std::max(window_.Height(), 1));
    restart_ = false;
    ++structure_;
    char what[64];
    std::snprintf(what, sizeof what, "%ux%u, growing", static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    Report(what);
    {
      // On X the program is the full-screen saver itself: every run holds
      // and wipes.
      TBuildRun run(*this, growth, settings, TRunStyle{true, true});
      RunSteps(run, growth);
    }
    Report(ended_ ? "stopped" : restart_ ? "restarted" : "wiped");
    if (ended_) break;
  }
  return end_;
}

}  // namespace quindle
