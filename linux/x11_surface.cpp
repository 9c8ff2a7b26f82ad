#include "linux/x11_surface.h"

#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>

#include "linux/stop_signals.h"
#include "scene/gl.h"
#include "scene/pixels.h"
#include "scene/scene_settings.h"
#include "scene/step_driver.h"

namespace quindle {

namespace {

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

void TX11Surface::TakeWholeWindow() { TakePlace({0, 0, window_.Width(), window_.Height()}); }

void TX11Surface::TakePlace(const TPixelRect& place) {
  place_ = place.Clipped(window_.Width(), window_.Height());
  // A window of no size yet still takes a run: one pixel.
  if (place_.Empty()) place_ = {0, 0, 1, 1};
}

void TX11Surface::SetViewport() {
  const int windowHeight = std::max(window_.Height(), 1);
  const GLint x = place_.Left, y = windowHeight - place_.Bottom;  // OpenGL rows count from the bottom
  const auto w = static_cast<GLsizei>(Width()), h = static_cast<GLsizei>(Height());
  glViewport(x, y, w, h);
  if (place_ == TPixelRect{0, 0, window_.Width(), window_.Height()}) {
    glDisable(GL_SCISSOR_TEST);
  } else {
    glScissor(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
  }
}

void TX11Surface::FillBlack(const TPixelRect& rect) {
  const TPixelRect r = rect.Clipped(static_cast<int>(Width()), static_cast<int>(Height()));
  if (r.Empty()) return;
  // Into the buffer the run draws into, so that it is part of the kept
  // picture; shown by the next Present. In window pixels.
  FillBlackRows(std::max(window_.Width(), 1), std::max(window_.Height(), 1), place_.Left + r.Left,
                place_.Top + r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void TX11Surface::Present(const TDamage& changed) {
  if (place_.Left == 0 && place_.Top == 0) {
    presenter_.Present(changed);
    return;
  }
  TDamage moved;
  for (const TPixelRect& r : changed)
    moved.Add(TPixelRect{r.Left + place_.Left, r.Top + place_.Top, r.Right + place_.Left, r.Bottom + place_.Top});
  presenter_.Present(moved);
}

// --- the platform ---------------------------------------------------------------

struct TX11Platform::TPart {
  TPart(TGlxWindow& window, TX11Presenter& presenter, const TSceneSettings& settings, const TLaneOptions& options,
        const TPixelRect& at)
      : surface(window, presenter), place(at), lane(surface, growth, settings, options) {
    lane.SetHost(*this);  // the platform's hooks find the part from its lane
  }
  TX11Surface surface;
  TGrowth growth;
  TPixelRect place;  // where the next run goes, in window pixels
  int structure = 0;  // the number of the part's run under way, counted over every part
  TStepLane lane;
};

TX11Platform::TX11Platform(TGlxWindow& window, TX11Presenter& presenter, const TSceneSettings& settings,
                           const TLaneOptions& options, bool verbose, TBatteryWatch battery)
    : window_(window),
      presenter_(presenter),
      settings_(settings),
      options_(options),
      verbose_(verbose),
      battery_(std::move(battery)) {}

TX11Platform::~TX11Platform() = default;

std::vector<TPixelRect> TX11Platform::Layout(TMonitorsWay use, const std::vector<TPixelRect>& monitors, int width,
                                             int height) {
  const TPixelRect whole{0, 0, width, height};
  std::vector<TPixelRect> parts;
  if (use == TMonitorsWay::Each) {
    for (const TPixelRect& m : monitors)
      if (!m.Clipped(width, height).Empty()) parts.push_back(m.Clipped(width, height));
  } else if (use == TMonitorsWay::PrimaryOnly && !monitors.empty() && !monitors[0].Clipped(width, height).Empty()) {
    parts.push_back(monitors[0].Clipped(width, height));
  }
  if (parts.empty()) parts.push_back(whole);  // one monitor, none known, or one across all
  return parts;
}

void TX11Platform::Start(TStepDriver& driver, TMonitorsWay use, const std::vector<TPixelRect>& monitors) {
  driver_ = &driver;
  use_ = use;
  monitors_ = monitors;
  Follow(Layout(use_, monitors_, window_.Width(), window_.Height()));
}

void TX11Platform::Follow(const std::vector<TPixelRect>& layout) {
  while (parts_.size() > layout.size()) {
    driver_->Remove(parts_.back()->lane);
    leaving_.push_back(std::move(parts_.back()));
    parts_.pop_back();
  }
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (i < parts_.size()) {
      if (parts_[i]->place == layout[i] && parts_[i]->surface.Place() == layout[i]) continue;
      parts_[i]->place = layout[i];
      parts_[i]->lane.RequestRestart();
      continue;
    }
    parts_.push_back(std::make_unique<TPart>(window_, presenter_, settings_, options_, layout[i]));
    driver_->Add(parts_.back()->lane);
  }
}

void TX11Platform::Report(const TStepLane& lane, const char* what) {
  if (!verbose_) return;
  const TPart* part = lane.Host<TPart>();
  std::fprintf(stderr, "quindle3d: structure %d: %s\n", part != nullptr ? part->structure : 0, what);
}

double TX11Platform::Now() { return MonotonicSeconds(); }

void TX11Platform::SleepUntil(double at) {
  const double seconds = at - Now();
  if (seconds > 0) SleepUnlessStopped(static_cast<std::uint64_t>(seconds * 1e6));
  battery_.Slept(Now());
}

void TX11Platform::FollowPower(const TBuildStep* step) {
  const TOnBattery now = battery_.At(Now());
  if (now != told_ && verbose_) std::fprintf(stderr, "quindle3d: power: %s\n", OnBatteryKeyword(now));
  told_ = now;
  if (now == TOnBattery::Black) {
    StayBlack();
  } else if (now == TOnBattery::Slower && step != nullptr && battery_.StepTaken(Now(), step->WaitMs / 1000.0)) {
    presenter_.WaitShown();  // the copies to the server are part of the steps' cost
    const double rest = battery_.RestOwed(Now());
    if (rest > 0) SleepUnlessStopped(static_cast<std::uint64_t>(rest * 1e6));
    battery_.Rested(Now());
  }
}

void TX11Platform::StayBlack() {
  // Every part black at once, then nothing drawn until the power comes
  // back: the display may go off at its own time.
  // The whole window, whatever its parts: the driver puts each lane's
  // viewport back before its next step.
  TX11Surface window(window_, presenter_);
  window.TakeWholeWindow();
  window.MakeCurrent();
  const TPixelRect whole{0, 0, static_cast<int>(window.Width()), static_cast<int>(window.Height())};
  window.FillBlack(whole);
  TDamage all;
  all.Add(whole);
  window.Present(all);
  presenter_.WaitShown();
  // A tenth of a second between looks: input on a window of our own ends
  // the saver within that, a signal at once (the sleep ends with it).
  constexpr std::uint64_t LookMicroseconds = 100000;
  while (!StopRequested()) {
    SleepUnlessStopped(LookMicroseconds);
    Pump();
    if (StopRequested() || battery_.At(Now()) != TOnBattery::Black) break;
  }
  if (!StopRequested()) {
    told_ = battery_.At(Now());
    if (verbose_) std::fprintf(stderr, "quindle3d: power: %s\n", OnBatteryKeyword(told_));
    for (const auto& part : parts_) part->lane.RequestRestart();  // a new structure on the power back
  }
  battery_.Rested(Now());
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
  // The runs end after this step; the next ones start at the new size (and
  // the monitors' new places: RandR resizes the root window with them).
  if (events.resized && !ended_ && driver_ != nullptr) {
    if (QueryMonitors) monitors_ = QueryMonitors();
    const std::vector<TPixelRect> layout = Layout(use_, monitors_, window_.Width(), window_.Height());
    for (const auto& part : parts_) part->lane.RequestRestart();
    Follow(layout);
  }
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
  // A stop between two runs ends the saver before another node is drawn;
  // a new size that came meanwhile is the next run's.
  Pump();
  TPart* part = lane.Host<TPart>();
  if (StopRequested() || part == nullptr) return;
  part->surface.TakePlace(part->place);
  FollowPower(nullptr);  // on battery with Black: black before anything is drawn
  if (StopRequested()) return;
  part->surface.TakePlace(part->place);  // a new size that came in the black
  part->structure = ++structures_;
  char what[64];
  std::snprintf(what, sizeof what, "%ux%u, growing", static_cast<unsigned>(part->surface.Width()),
                static_cast<unsigned>(part->surface.Height()));
  Report(lane, what);
}

void TX11Platform::PhaseBegun(TStepLane& lane, TRunPhase phase) {
  if (phase == TRunPhase::Holding) {
    char what[64];
    std::snprintf(what, sizeof what, "%d nodes, holding", static_cast<int>(lane.Growth().NodeCount()));
    Report(lane, what);
    GiveBackFreedMemory();  // in the hold's time, not the growth's
  } else if (phase == TRunPhase::Wiping) {
    Report(lane, "wiping");
  }
}

void TX11Platform::StepShown(TStepLane&, const TBuildStep& step) {
  const bool node = step.Phase == TRunPhase::Growing && step.Drew;
  if (node) ++nodesDrawn_;
  FollowPower(&step);
}

void TX11Platform::RunEnded(TStepLane& lane, TRunEndReason reason) {
  switch (reason) {
    case TRunEndReason::Stopped: Report(lane, "stopped"); break;
    case TRunEndReason::Restarted: Report(lane, "restarted"); break;
    default: Report(lane, "wiped"); break;
  }
}

void TX11Platform::LaneRemoved(TStepLane& lane) {
  for (auto it = leaving_.begin(); it != leaving_.end(); ++it)
    if (&(*it)->lane == &lane) {
      leaving_.erase(it);
      return;
    }
}

TSaverEnd RunSaver(TGlxWindow& window, TX11Presenter& presenter, const TConfiguration& record, bool verbose,
                   double nodeDelay, TMonitorsWay use, const std::vector<TPixelRect>& monitors,
                   const std::function<std::vector<TPixelRect>()>& queryMonitors, TBatteryWatch battery) {
  TSceneSettings settings = Bounded(record);
  settings.ClearScreen = true;     // no desktop image on X: draw on black
  settings.SaveWallpaper = false;  // a Windows feature
  // On X the program is the full-screen saver itself: every run holds and
  // wipes. A copy to the X server costs more for being one than for its
  // pixels: the nodes of one display frame share one.
  TLaneOptions options;
  options.Style = TRunStyle{true, true};
  options.NodeDelay = nodeDelay;
  TX11Platform platform(window, presenter, settings, options, verbose, std::move(battery));
  platform.QueryMonitors = queryMonitors;
  presenter.CountNodesWith([&platform] { return platform.NodesDrawn(); });
  TStepDriver driver(platform);
  platform.Start(driver, use, monitors);
  driver.Run();
  presenter.CountNodesWith(nullptr);
  return platform.End();
}

}  // namespace quindle
