#include "scene/step_driver.h"

#include <algorithm>
#include <limits>

namespace quindle {

const char* RunEndName(TRunEndReason reason) {
  switch (reason) {
    case TRunEndReason::Finished: return "finished";
    case TRunEndReason::Stopped: return "stopped";
    case TRunEndReason::Restarted: return "restarted";
    case TRunEndReason::SaveFailed: return "save failed";
    case TRunEndReason::Removed: return "removed";
  }
  return "";
}

// --- TStepLane ----------------------------------------------------------------

TStepLane::TStepLane(TBuildSurface& surface, TGrowth& growth, const TSceneSettings& settings, TLaneOptions options)
    : surface_(surface), growth_(growth), settings_(settings), options_(options) {}

// A run still held here (a driver left by an exception) is deleted with
// whatever context is current: its quadric is the only thing it holds.
TStepLane::~TStepLane() = default;

// --- TStepDriver --------------------------------------------------------------

void TStepDriver::Add(TStepLane& lane) {
  lane.removing_ = false;
  lane.due_ = 0;
  adding_.push_back(&lane);
}

void TStepDriver::Remove(TStepLane& lane) {
  const auto pending = std::find(adding_.begin(), adding_.end(), &lane);
  if (pending != adding_.end()) {
    // Never taken a turn: nothing of it to end.
    adding_.erase(pending);
    platform_.LaneRemoved(lane);
    return;
  }
  lane.removing_ = true;
}

void TStepDriver::TakeChanges() {
  for (TStepLane* lane : adding_) lanes_.push_back(lane);
  adding_.clear();
  for (std::size_t i = 0; i < lanes_.size();) {
    TStepLane& lane = *lanes_[i];
    if (!lane.removing_) {
      ++i;
      continue;
    }
    if (lane.run_) EndRun(lane, TRunEndReason::Removed);
    lanes_.erase(lanes_.begin() + static_cast<std::ptrdiff_t>(i));
    if (next_ > i) --next_;
    lane.removing_ = false;
    platform_.LaneRemoved(lane);
  }
  if (next_ >= lanes_.size()) next_ = 0;
}

bool TStepDriver::Finished(const TStepLane& lane) const {
  return !lane.run_ && lane.options_.Runs >= 0 && lane.runsStarted_ >= lane.options_.Runs;
}

bool TStepDriver::Stopped() {
  if (!platform_.StopRequested()) return false;
  // What each run drew stays on the screen as far as it came.
  for (TStepLane* lane : lanes_)
    if (lane->run_) EndRun(*lane, TRunEndReason::Stopped);
  return true;
}

TStepLane* TStepDriver::NextLane(double& at) {
  // The first lane due, counting from the one whose turn comes first: the
  // earliest of several goes first, ties in turn order.
  TStepLane* due = nullptr;
  at = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < lanes_.size(); ++k) {
    TStepLane& lane = *lanes_[(next_ + k) % lanes_.size()];
    if (Finished(lane) || lane.held_ || lane.due_ >= at) continue;
    at = lane.due_;
    due = &lane;
  }
  return due;
}

double TStepDriver::RunDue(double until) {
  constexpr double never = std::numeric_limits<double>::infinity();
  if (running_) return never;
  running_ = true;
  struct TLeave {
    TStepDriver& driver;
    bool normal = false;
    ~TLeave() {
      // Out by an exception: the runs go with their quadrics, without
      // telling the platform anything more.
      if (!normal)
        for (TStepLane* lane : driver.lanes_) lane->run_.reset();
      driver.running_ = false;
    }
  } leave{*this};

  double next = never;
  // A stop that came in the wait before this call (a sleep that a signal
  // cut short, the host's own wait) ends every run now, whoever is due.
  if (Stopped()) {
    Settle();
    leave.normal = true;
    return never;
  }
  for (;;) {
    TakeChanges();
    double at = never;
    TStepLane* lane = NextLane(at);
    if (lane == nullptr) {
      // Every lane has taken its runs or is held, or none is left (one may
      // still be added or released: such a host calls again).
      break;
    }
    if (at > platform_.Now()) {
      next = at;
      break;
    }
    // The stop test comes after the wait the last step asked for (and again
    // after the pump a step begins with).
    if (Stopped()) break;
    next_ = static_cast<std::size_t>(std::find(lanes_.begin(), lanes_.end(), lane) - lanes_.begin() + 1) % lanes_.size();
    Turn(*lane);
    if (platform_.Now() >= until) {
      next = platform_.Now();
      break;
    }
  }
  Settle();
  leave.normal = true;
  return next;
}

void TStepDriver::Run() {
  for (;;) {
    const double at = RunDue(std::numeric_limits<double>::infinity());
    if (at == std::numeric_limits<double>::infinity()) return;
    // A sleep may end early, and a platform may take events in it: the
    // driver looks again either way.
    platform_.SleepUntil(at);
  }
}

void TStepDriver::Turn(TStepLane& lane) {
  if (!lane.run_) {
    StartRun(lane);
    return;
  }
  lane.surface_.MakeCurrent();
  Step(lane);
}

void TStepDriver::StartRun(TStepLane& lane) {
  // The platform may look at its events here (a stop or a new size that
  // came since the last run): a stop now starts nothing.
  platform_.RunStarting(lane);
  if (platform_.StopRequested() || lane.removing_) return;
  // After RunStarting: the surface may have taken a new size or place.
  lane.surface_.MakeCurrent();
  lane.restart_ = false;
  lane.told_ = TRunPhase::Growing;
  lane.pending_.Clear();
  ++lane.runsStarted_;
  lane.run_ = std::make_unique<TBuildRun>(lane.surface_, lane.growth_, lane.settings_, lane.options_.Style);
  lane.lastValues_ = lane.run_->Values();
  lane.due_ = platform_.Now();
}

void TStepDriver::Step(TStepLane& lane) {
  TBuildRun& run = *lane.run_;
  const TRunPhase phase = run.Phase();
  if (phase == TRunPhase::Done) {
    EndRun(lane, TRunEndReason::Finished);
    return;
  }
  if (lane.restart_) {
    EndRun(lane, TRunEndReason::Restarted);
    return;
  }
  if (phase != TRunPhase::Growing) {
    // The hold's ticks and the wipe's rows begin with a pump, and the stop
    // test follows it: input that came in the last tick's wait ends the run
    // here, within that one wait, before another tick or row is taken.
    platform_.Pump();
    lane.surface_.MakeCurrent();  // a handler may have drawn elsewhere
    if (lane.removing_) return;
    if (platform_.StopRequested()) return;  // the caller's stop test ends every run
    if (lane.restart_) {
      EndRun(lane, TRunEndReason::Restarted);
      return;
    }
  }
  if (phase != lane.told_) {
    lane.told_ = phase;
    Show(lane, true);
    Settle();
    platform_.PhaseBegun(lane, phase);
  }

  const TBuildStep step = run.Step();
  lane.pending_.Add(step.Changed);
  const bool paused = phase == TRunPhase::Growing && step.Drew && lane.options_.NodeDelay > 0;
  Show(lane, step.Show == TShow::Now || step.Next != phase || step.Save || paused);

  if (phase == TRunPhase::Growing && step.Drew) {
    // After each node: its events, then whether the run goes on. A restart
    // ends the run here, without save, hold or wipe.
    platform_.Pump();
    lane.surface_.MakeCurrent();
    if (platform_.StopRequested() || lane.removing_) return;
    if (lane.restart_) {
      EndRun(lane, TRunEndReason::Restarted);
      return;
    }
  }
  if (step.Save) {
    try {
      platform_.SavePicture(lane);
    } catch (const ESaveError&) {
      EndRun(lane, TRunEndReason::SaveFailed);
      return;
    }
  }
  platform_.StepShown(lane, step);
  lane.due_ = platform_.Now() + step.WaitMs / 1000.0 + (paused ? lane.options_.NodeDelay : 0.0);
}

void TStepDriver::EndRun(TStepLane& lane, TRunEndReason reason) {
  lane.surface_.MakeCurrent();
  if (reason != TRunEndReason::Removed) Show(lane, true);
  lane.pending_.Clear();
  lane.run_.reset();
  if (reason != TRunEndReason::Removed) {
    Settle();
    platform_.RunEnded(lane, reason);
  }
  lane.due_ = platform_.Now() + (reason == TRunEndReason::Restarted ? 0.0 : lane.options_.Gap);
}

void TStepDriver::Show(TStepLane& lane, bool now) {
  if (lane.pending_.Empty()) return;
  const double at = platform_.Now();
  if (!now && lane.lastShown_ >= 0 && at - lane.lastShown_ < FrameSeconds) return;
  lane.surface_.Present(lane.pending_);
  lane.pending_.Clear();
  lane.lastShown_ = at;
  lane.unsettled_ = true;
}

void TStepDriver::Settle() {
  for (TStepLane* lane : lanes_) {
    if (!lane->unsettled_) continue;
    lane->unsettled_ = false;
    lane->surface_.MakeCurrent();
    lane->surface_.WaitShown();
  }
}

}  // namespace quindle
