// The one step driver: takes the steps of one or more runs (one per
// surface: a window, a monitor, an output, a canvas, an offscreen picture)
// on one thread, shows what each step changed when the step asks, pumps the
// platform's events and waits until the next step is due. Every host runs
// it: the Windows saver, its preview and the setup dialog's Preview, the
// X11 and Wayland hosts, the browser page and quindle-grow. A host gives it
// its platform part (TStepPlatform) and one lane per surface (TStepLane);
// it has no loop of its own.
//
// One step of a lane, in order:
//   1. the stop test (after the wait that the lane's last step asked for);
//   2. holding and wiping: a pump, then the stop test again (input in a
//      hold tick's or a wipe row's wait ends the run within that wait);
//   3. the phase told when it is a new one (what came before on the screen);
//   4. the step (TBuildRun::Step), its change added to the lane's pending
//      change and shown when the step asks for it now, or when a display
//      frame has passed since the lane last showed;
//   5. growing, a node drawn: a pump, then the stop and restart tests;
//   6. the picture saved when the step says so (a failed save ends the run);
//   7. the platform told of the step (StepShown), and the lane's next step
//      due after the step's wait (and, after a node, the lane's node delay).
// A lane's run that is done, stopped, restarted or failed is followed by
// its next run after the lane's gap, until the lane's run limit.
//
// Lanes take turns: of the lanes that are due, the one after the last one
// stepped goes next, so that no lane waits on another more than one step;
// when none is due the driver waits (TStepPlatform::SleepUntil) until the
// first one is, every lane's presented pixels on the screen first
// (TBuildSurface::WaitShown). A stop ends every lane's run at its next test.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/build_cycle.h"
#include "scene/growth.h"
#include "scene/scene_settings.h"

namespace quindle {

class TStepLane;

// Why a lane's run ended.
enum class TRunEndReason {
  Finished,    // the run reached its Done phase
  Stopped,     // the platform asked every run to stop
  Restarted,   // the lane was asked to start again (a new size, a repaint)
  SaveFailed,  // the picture could not be saved: no hold, no wipe
  Removed,     // the lane was taken away (its monitor or output went)
};

const char* RunEndName(TRunEndReason reason);

// The platform's part of the driver: its clock and waits, its event pump,
// the stop request, and the save. The hooks after SavePicture tell the
// platform what happened; each is optional.
class TStepPlatform {
 public:
  virtual ~TStepPlatform() = default;

  // Seconds on a steady clock (any origin; never goes back).
  virtual double Now() = 0;
  // Returns at `at` (Now() seconds) or later; may return sooner when a stop
  // comes (the driver tests the stop and waits again as needed).
  virtual void SleepUntil(double at) = 0;
  // Processes every waiting event of the platform's windows and returns;
  // never waits. Handlers running here may ask for a stop, restart a lane,
  // add a lane or take one away.
  virtual void Pump() = 0;
  // Input, a closed window, a signal: every run takes no further step.
  virtual bool StopRequested() = 0;
  // The finished picture of the lane's surface, saved (and made the
  // wallpaper, where the platform does that). May throw ESaveError: the run
  // ends there, without hold or wipe, and the lane's next run follows.
  virtual void SavePicture(TStepLane& lane) = 0;

  // A run is about to start on the lane: the surface may take its new size
  // (the run reads it when it starts).
  virtual void RunStarting(TStepLane&) {}
  // The lane's run has begun a phase after the growth (holding, wiping),
  // told once what came before it is on the screen.
  virtual void PhaseBegun(TStepLane&, TRunPhase) {}
  // The lane's run has taken a step, shown as the step asked.
  virtual void StepShown(TStepLane&, const TBuildStep&) {}
  // The lane's run has ended, what it drew shown.
  virtual void RunEnded(TStepLane&, TRunEndReason) {}
  // The lane is out of the driver: its surface may go.
  virtual void LaneRemoved(TStepLane&) {}
};

// How a lane's runs go.
struct TLaneOptions {
  // How each run ends after its growth, and how its nodes are shown.
  TRunStyle Style;
  // The pause after each node, in seconds (X11's --delay); 0: none.
  double NodeDelay = 0;
  // The pause between the end of one run and the start of the next, in
  // seconds.
  double Gap = 0;
  // Runs to take on this lane (quindle-grow --runs, one whole run for a
  // test); negative: no limit.
  long long Runs = -1;
};

// One surface's share of the driver: the surface, the node store its runs
// grow into, the settings they use and how they go. Made by the host, which
// keeps it alive until the driver has let it go (LaneRemoved, or Run's end);
// its run and its pending change belong to the driver.
class TStepLane {
 public:
  TStepLane(TBuildSurface& surface, TGrowth& growth, const TSceneSettings& settings, TLaneOptions options);
  ~TStepLane();
  TStepLane(const TStepLane&) = delete;
  TStepLane& operator=(const TStepLane&) = delete;

  TBuildSurface& Surface() const { return surface_; }

  // The host's own object for this lane (its window's surface, its part of
  // a window, its output), so that the platform's hooks, handed the lane,
  // reach it without searching their lists or casting Surface(). Set by the
  // host before it adds the lane; the object outlives the lane's time in
  // the driver. Read back as the type it was set as: any other type, or
  // none set, reads null.
  template <class T>
  void SetHost(T& host) {
    host_ = &host;
    hostType_ = HostType<T>();
  }
  template <class T>
  T* Host() const {
    return hostType_ == HostType<T>() ? static_cast<T*>(host_) : nullptr;
  }
  TGrowth& Growth() const { return growth_; }
  const TSceneSettings& Settings() const { return settings_; }
  const TLaneOptions& Options() const { return options_; }

  // The current run, or none between runs.
  const TBuildRun* Run() const { return run_.get(); }
  // The values of the lane's newest run (zero before its first).
  const TRunValues& LastValues() const { return lastValues_; }
  // Runs started on this lane so far.
  long long RunsStarted() const { return runsStarted_; }

  // The current run ends after its current step and the next one starts at
  // once (a new size, a repaint). Cleared when a run starts.
  void RequestRestart() { restart_ = true; }
  bool RestartRequested() const { return restart_; }

  // A held lane takes no turn, its run staying where it is, until it is
  // released: for a surface whose window system has not yet taken its last
  // picture (a compositor that has sent no frame callback since: the output
  // is off, or the surface covered), so that nothing is drawn that nobody
  // is shown. A stop still ends its run. May be set from a pump. For hosts
  // that loop on RunDue: Run returns once every lane left is held.
  void Hold(bool held) { held_ = held; }
  bool Held() const { return held_; }

 private:
  friend class TStepDriver;

  // One address per type that a host is set as.
  template <class T>
  static const void* HostType() {
    static const char tag = 0;
    return &tag;
  }

  void* host_ = nullptr;
  const void* hostType_ = nullptr;
  TBuildSurface& surface_;
  TGrowth& growth_;
  const TSceneSettings settings_;
  const TLaneOptions options_;
  std::unique_ptr<TBuildRun> run_;
  TRunValues lastValues_{};
  long long runsStarted_ = 0;
  bool restart_ = false;
  bool held_ = false;
  bool removing_ = false;
  double due_ = 0;           // Now() seconds when the next step (or run) may be taken
  TRunPhase told_ = TRunPhase::Growing;  // the last phase told of the current run
  TDamage pending_;          // changed, not yet presented
  double lastShown_ = -1;    // Now() seconds of the last Present; negative: none yet
  bool unsettled_ = false;   // presented since the last WaitShown
};

class TStepDriver {
 public:
  // A frame of the display, in seconds: what steps change within one share
  // one Present.
  static constexpr double FrameSeconds = 1.0 / 60;

  explicit TStepDriver(TStepPlatform& platform) : platform_(platform) {}
  TStepDriver(const TStepDriver&) = delete;
  TStepDriver& operator=(const TStepDriver&) = delete;

  // Adds a lane; its first run starts at its next turn. May be called from
  // a pump, while Run runs.
  void Add(TStepLane& lane);
  // Takes a lane away at the driver's next turn: its run ends (Removed),
  // then LaneRemoved. May be called from a pump.
  void Remove(TStepLane& lane);

  // Takes the lanes' steps until the platform asks for a stop, every lane
  // has taken its runs, or no lane is left, sleeping (SleepUntil) whenever
  // no lane is due. Anything the platform throws other than a save's
  // ESaveError passes to the caller, the runs ended (their quadrics
  // deleted) on the way out. Must not be entered again while it runs.
  void Run();

  // Run's turns without its sleeps, for a host whose own loop waits (a
  // browser's animation frames, a compositor's frame callbacks): takes the
  // turns that are due until Now() reaches `until` or no lane is due, every
  // lane's presented pixels on the screen before it returns. Returns when
  // the next turn is due (Now() seconds; Now() itself when `until` cut the
  // turns short), or infinity when no turn is due at any time the driver
  // knows of: a stop, every lane has taken its runs, no lane is left, or
  // every lane left is held (the host calls again once one is released).
  // Refused (infinity) while Run or RunDue runs.
  double RunDue(double until);

  const std::vector<TStepLane*>& Lanes() const { return lanes_; }

 private:
  // One turn: the lane's next step, or the start or end of its run.
  void Turn(TStepLane& lane);
  void Step(TStepLane& lane);
  void StartRun(TStepLane& lane);
  void EndRun(TStepLane& lane, TRunEndReason reason);
  // Presents the lane's pending change when now is set or a frame has
  // passed since it last showed.
  void Show(TStepLane& lane, bool now);
  // Every lane's presented pixels on the screen.
  void Settle();
  // Lanes added or taken away since the last turn.
  void TakeChanges();
  bool Finished(const TStepLane& lane) const;
  // The lane whose turn is next, and when it is due; null when every lane
  // has taken its runs or none is left.
  TStepLane* NextLane(double& at);
  bool Stopped();

  TStepPlatform& platform_;
  std::vector<TStepLane*> lanes_;
  std::vector<TStepLane*> adding_;
  std::size_t next_ = 0;  // the lane whose turn comes first when several are due
  bool running_ = false;
};

// One whole run on one surface, as a test or a simple host takes it: a
// driver with one lane of one run, the surface the lane's host (as the type
// it is given as). Returns the run's values.
template <class TSurface>
TRunValues DriveOneRun(TStepPlatform& platform, TSurface& surface, TGrowth& growth, const TSceneSettings& settings,
                       TRunStyle style) {
  TLaneOptions options;
  options.Style = style;
  options.Runs = 1;
  TStepLane lane(surface, growth, settings, options);
  lane.SetHost(surface);
  TStepDriver driver(platform);
  driver.Add(lane);
  driver.Run();
  return lane.LastValues();
}

}  // namespace quindle
