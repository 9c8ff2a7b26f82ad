// The one step driver with several lanes on offscreen surfaces of their own:
// real runs, real pixels; the platform's clock moves only by its sleeps and
// by what a test makes its pumps take, so every turn is repeatable.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "offscreen/offscreen.h"
#include "scene/kinds.h"
#include "scene/step_driver.h"
#include "tests/support/program_state.h"

namespace quindle::test {
namespace {

// A surface that notes how its pixels reach the screen: what each Present
// was given, and whether a WaitShown followed the last one.
struct TNotingSurface : TOffscreenSurface {
  using TOffscreenSurface::TOffscreenSurface;
  void Present(const TDamage& changed) override {
    TOffscreenSurface::Present(changed);
    settled = false;
  }
  void WaitShown() override {
    settled = true;
    ++waits;
  }
  bool settled = true;
  int waits = 0;
};

// What the driver told the platform, lane by lane, in order.
struct TEvent {
  std::string lane;
  std::string what;  // "start", "step", "node", "holding", "wiping", "end:<reason>", "removed", "sleep"
  bool operator==(const TEvent& other) const { return lane == other.lane && what == other.what; }
};

class TLog : public TOffscreenPlatform {
 public:
  // Seconds each pump takes on the clock (a window system's events).
  double PumpSeconds = 0;
  std::function<void()> OnPump;
  std::map<const TStepLane*, std::string> Names;
  std::map<const TStepLane*, TNotingSurface*> Surfaces;
  std::vector<TEvent> Events;
  bool SleptUnsettled = false;   // a wait began with a lane's present not yet shown
  bool ToldUnsettled = false;    // a phase was told before its picture was shown

  void Pump() override {
    clock_ += PumpSeconds;
    if (OnPump) OnPump();
  }
  void SleepUntil(double at) override {
    for (const auto& s : Surfaces) SleptUnsettled = SleptUnsettled || !s.second->settled;
    Events.push_back({"", "sleep"});
    TOffscreenPlatform::SleepUntil(at);
  }
  void RunStarting(TStepLane& lane) override { Note(lane, "start"); }
  void PhaseBegun(TStepLane& lane, TRunPhase phase) override {
    ToldUnsettled = ToldUnsettled || !Surfaces[&lane]->settled;
    Note(lane, PhaseName(phase));
  }
  void StepShown(TStepLane& lane, const TBuildStep& step) override {
    Note(lane, step.Drew && step.Next == TRunPhase::Growing ? "node" : "step");
    TOffscreenPlatform::StepShown(lane, step);
  }
  void RunEnded(TStepLane& lane, TRunEndReason reason) override { Note(lane, std::string("end:") + RunEndName(reason)); }
  void LaneRemoved(TStepLane& lane) override { Note(lane, "removed"); }

  int Count(const std::string& lane, const std::string& what) const {
    return static_cast<int>(std::count(Events.begin(), Events.end(), TEvent{lane, what}));
  }

 private:
  void Note(TStepLane& lane, const std::string& what) { Events.push_back({Names[&lane], what}); }
};

class StepDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    Config.XCount = Config.YCount = Config.ZCount = 3;
    Config.GridType = grid::Cube;  // 27 places, TargetCount 27
    Config.DetailLevel = 6;
    Config.ClearScreen = 1;
  }

  // A lane on a surface of its own, named in the log.
  struct TPlaced {
    std::unique_ptr<TNotingSurface> surface;
    TGrowth growth;
    std::unique_ptr<TStepLane> lane;
  };
  TPlaced& Lane(const std::string& name, int width, int height, TLaneOptions options) {
    auto& p = placed_[name];
    p.surface = std::make_unique<TNotingSurface>(width, height);
    EXPECT_TRUE(p.surface->Ok()) << p.surface->Error();
    p.lane = std::make_unique<TStepLane>(*p.surface, p.growth, Bounded(Config), options);
    log.Names[p.lane.get()] = name;
    log.Surfaces[p.lane.get()] = p.surface.get();
    return p;
  }

  static TLaneOptions Finishing(long long runs = 1) {
    TLaneOptions o;
    o.Style = TRunStyle{true, false};
    o.Runs = runs;
    return o;
  }

  // The lanes' names in the order their growth steps were taken.
  std::string NodeOrder() const {
    std::string order;
    for (const TEvent& e : log.Events)
      if (e.what == "node") order += e.lane;
    return order;
  }

  std::map<std::string, TPlaced> placed_;
  TLog log;
};

// Two monitors' worth: each lane grows a whole structure of its own, the
// growth steps taken in turn, one node here, one there; each holds and
// wipes on its own and ends; nothing was waited for unshown.
TEST_F(StepDriverTest, TwoLanesGrowInTurnEachItsOwnStructure) {
  TPlaced& a = Lane("a", 96, 64, Finishing());
  TPlaced& b = Lane("b", 64, 96, Finishing());
  TStepDriver driver(log);
  driver.Add(*a.lane);
  driver.Add(*b.lane);
  driver.Run();

  EXPECT_EQ(a.growth.NodeCount(), 27);
  EXPECT_EQ(b.growth.NodeCount(), 27);
  // Two lanes that never wait: a node each in turn, 26 times over (the
  // last node of each ends its growth and is told as a step).
  EXPECT_EQ(NodeOrder(), [] {
    std::string s;
    for (int i = 0; i < 26; ++i) s += "ab";
    return s;
  }());
  for (const char* lane : {"a", "b"}) {
    SCOPED_TRACE(lane);
    EXPECT_EQ(log.Count(lane, "start"), 1);
    EXPECT_EQ(log.Count(lane, "holding"), 1);
    EXPECT_EQ(log.Count(lane, "wiping"), 1);
    EXPECT_EQ(log.Count(lane, "end:finished"), 1);
  }
  EXPECT_FALSE(log.SleptUnsettled) << "a wait began before a lane's pixels were on the screen";
  EXPECT_FALSE(log.ToldUnsettled) << "a phase was told before its picture was on the screen";
  // The structures differ: the runs draw from the one random source in turn.
  bool different = false;
  for (int i = 0; i < 27 && !different; ++i)
    different = a.growth.Nodes()[static_cast<std::size_t>(i + 1)].Color != b.growth.Nodes()[static_cast<std::size_t>(i + 1)].Color;
  EXPECT_TRUE(different);
  // Each surface ends wiped to black.
  for (TPlaced* p : {&a, &b}) {
    const TBmpImage shown = p->surface->Picture();
    EXPECT_TRUE(std::all_of(shown.Bgr.begin(), shown.Bgr.end(), [](std::uint8_t v) { return v == 0; }));
  }
}

// One lane's hold does not hold up another's growth: while a holds (a tick
// every 100 ms on the clock) b's growth goes on between a's ticks, and a's
// hold still takes its 50 ticks.
TEST_F(StepDriverTest, ALaneThatWaitsLetsTheOthersGoOn) {
  TPlaced& a = Lane("a", 64, 48, Finishing());
  // b starts later: it joins from a's first hold tick's pump, with a larger box.
  TPlaced* b = nullptr;
  TStepDriver driver(log);
  driver.Add(*a.lane);
  log.OnPump = [&] {
    if (b == nullptr && a.lane->Run() != nullptr && a.lane->Run()->Phase() == TRunPhase::Holding) {
      Config.XCount = Config.YCount = Config.ZCount = 4;
      b = &Lane("b", 64, 48, Finishing());
      driver.Add(*b->lane);
    }
  };
  driver.Run();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->growth.NodeCount(), 64);
  // b grew while a held: its first node comes before a's hold is over.
  const auto first = [&](const std::string& lane, const std::string& what) {
    return std::find(log.Events.begin(), log.Events.end(), TEvent{lane, what}) - log.Events.begin();
  };
  EXPECT_LT(first("b", "node"), first("a", "wiping"));
  EXPECT_EQ(log.Count("a", "end:finished"), 1);
  EXPECT_EQ(log.Count("b", "end:finished"), 1);
}

// A lane taken away in the middle of its growth ends there, untold as a
// run's end, and the driver lets it go; the other lane finishes.
TEST_F(StepDriverTest, ALaneRemovedInTheMiddleOfItsRunIsLetGo) {
  TPlaced& a = Lane("a", 64, 48, Finishing());
  TPlaced& b = Lane("b", 64, 48, Finishing());
  TStepDriver driver(log);
  driver.Add(*a.lane);
  driver.Add(*b.lane);
  log.OnPump = [&] {
    if (b.growth.NodeCount() == 10 && b.lane->Run() != nullptr) driver.Remove(*b.lane);
  };
  driver.Run();
  EXPECT_EQ(b.growth.NodeCount(), 10);
  EXPECT_EQ(log.Count("b", "removed"), 1);
  EXPECT_EQ(log.Count("b", "end:finished") + log.Count("b", "end:removed"), 0);
  EXPECT_EQ(a.growth.NodeCount(), 27);
  EXPECT_EQ(log.Count("a", "end:finished"), 1);
  EXPECT_EQ(driver.Lanes().size(), 1u);
}

// Runs one after another on a lane, each after the lane's gap, up to its
// limit; a restart ends a run at once and the next starts without the gap.
TEST_F(StepDriverTest, RunsFollowEachOtherAfterTheGapUntilTheLimit) {
  TLaneOptions options;  // the preview's kind: the run ends with its growth
  options.Runs = 3;
  options.Gap = 0.25;
  TPlaced& a = Lane("a", 64, 48, options);
  TStepDriver driver(log);
  driver.Add(*a.lane);
  bool restarted = false;
  log.OnPump = [&] {
    if (!restarted && a.lane->RunsStarted() == 2 && a.growth.NodeCount() == 5) {
      restarted = true;
      a.lane->RequestRestart();
    }
  };
  driver.Run();
  EXPECT_EQ(a.lane->RunsStarted(), 3);
  EXPECT_EQ(log.Count("a", "start"), 3);
  EXPECT_EQ(log.Count("a", "end:finished"), 2);
  EXPECT_EQ(log.Count("a", "end:restarted"), 1);
  // Two runs finished; the gap after the first only (the restart's next
  // run comes at once, the last one's gap is never waited for).
  EXPECT_DOUBLE_EQ(log.Now(), 0.25);
}

// Where nodes are paced, those drawn within one display frame share one
// Present; every changed pixel is still presented, the last node at once.
TEST_F(StepDriverTest, PacedNodesShareAFrameAndNothingIsLeftUnshown) {
  TLaneOptions options;
  options.Style = TRunStyle{false, true};
  options.Runs = 1;
  TPlaced& a = Lane("a", 96, 64, options);
  log.PumpSeconds = 0.005;  // four nodes a frame
  std::vector<TDamage> changed;
  log.OnStep = [&](TStepLane&, const TBuildStep& step) { changed.push_back(step.Changed); };
  TStepDriver driver(log);
  driver.Add(*a.lane);
  driver.Run();
  const std::vector<TDamage>& presented = a.surface->Presented;
  EXPECT_EQ(changed.size(), 27u);
  EXPECT_GT(presented.size(), 27u / 5);
  EXPECT_LT(presented.size(), 27u / 3 + 2);
  for (const TDamage& d : changed)
    for (const TPixelRect& r : d) {
      bool covered = false;
      for (const TDamage& p : presented)
        for (const TPixelRect& q : p)
          covered = covered || (q.Left <= r.Left && q.Top <= r.Top && q.Right >= r.Right && q.Bottom >= r.Bottom);
      EXPECT_TRUE(covered) << "a node's rectangle was never presented";
    }
}

// A stop ends every lane's run at its next test, what each drew shown.
TEST_F(StepDriverTest, AStopEndsEveryLanesRun) {
  TPlaced& a = Lane("a", 64, 48, Finishing(-1));
  TPlaced& b = Lane("b", 64, 48, Finishing(-1));
  TStepDriver driver(log);
  driver.Add(*a.lane);
  driver.Add(*b.lane);
  log.OnPump = [&] {
    if (b.growth.NodeCount() == 7) log.Stop = true;
  };
  driver.Run();
  EXPECT_EQ(log.Count("a", "end:stopped"), 1);
  EXPECT_EQ(log.Count("b", "end:stopped"), 1);
  EXPECT_EQ(a.growth.NodeCount(), 7);  // a's turn came first: one node each, then the stop
  EXPECT_FALSE(log.SleptUnsettled);
  EXPECT_TRUE(a.surface->settled && b.surface->settled);
}

// Input that comes in a wait (a key, a click) reaches the platform with its
// next pump, as a window system's events do; the run ends right after that
// pump, before another wait: within the one wait the input came in, in the
// hold (a tick every 100 ms) as in the growth's pauses and the wipe's rows.
TEST_F(StepDriverTest, InputInAWaitEndsTheRunWithinThatWait) {
  struct TCase {
    TRunPhase phase;
    double nodeDelay;
  };
  for (const TCase c : {TCase{TRunPhase::Growing, 0.05}, TCase{TRunPhase::Holding, 0}, TCase{TRunPhase::Wiping, 0}}) {
    SCOPED_TRACE(PhaseName(c.phase));
    ResetProgramState();
    Config.XCount = Config.YCount = Config.ZCount = 3;
    Config.GridType = grid::Cube;
    Config.DetailLevel = 6;
    Config.ClearScreen = 1;
    struct TInput : TLog {
      const TStepLane* lane = nullptr;
      TRunPhase phase = TRunPhase::Growing;
      int sleptIn = 0;        // waits taken in the phase
      bool queued = false;    // input waiting for the next pump
      std::size_t arrived = 0;  // the wait it came in, as an index into Events
      void SleepUntil(double at) override {
        TLog::SleepUntil(at);
        // The input comes in the phase's second wait (the first may be the
        // one that ends the phase before).
        if (arrived == 0 && lane->Run() != nullptr && lane->Run()->Phase() == phase && ++sleptIn == 2) {
          queued = true;
          arrived = Events.size() - 1;
        }
      }
      void Pump() override {
        TLog::Pump();
        if (queued) Stop = true;
      }
    } input;
    TLaneOptions options = Finishing();
    options.NodeDelay = c.nodeDelay;
    TNotingSurface surface(64, 48);
    ASSERT_TRUE(surface.Ok()) << surface.Error();
    TGrowth growth;
    TStepLane lane(surface, growth, Bounded(Config), options);
    input.Names[&lane] = "a";
    input.Surfaces[&lane] = &surface;
    input.lane = &lane;
    input.phase = c.phase;
    TStepDriver driver(input);
    driver.Add(lane);
    driver.Run();
    ASSERT_NE(input.arrived, 0u) << "the phase took fewer than two waits";
    const auto end = std::find(input.Events.begin(), input.Events.end(), TEvent{"a", "end:stopped"});
    ASSERT_NE(end, input.Events.end()) << "the input did not end the run";
    EXPECT_EQ(std::count(input.Events.begin() + static_cast<std::ptrdiff_t>(input.arrived) + 1, end, TEvent{"", "sleep"}), 0)
        << "the run took another wait after the one the input came in";
    EXPECT_EQ(std::count(input.Events.begin() + static_cast<std::ptrdiff_t>(input.arrived) + 1, end, TEvent{"a", "step"}) +
                  std::count(input.Events.begin() + static_cast<std::ptrdiff_t>(input.arrived) + 1, end, TEvent{"a", "node"}),
              0)
        << "the run took another step after the input";
    if (c.phase == TRunPhase::Holding) {
      EXPECT_EQ(input.Count("a", "wiping"), 0) << "the wipe ran after input in the hold";
    }
  }
}

// A stop that cuts a wait short (a signal in the pause after a node) ends
// the runs at once, though no lane is due yet: the driver does not wait
// again, nor spin on a wait that returns at once.
TEST_F(StepDriverTest, AStopThatCutsAWaitShortEndsTheRuns) {
  TLaneOptions options = Finishing(-1);
  options.NodeDelay = 1.0;
  TPlaced& a = Lane("a", 64, 48, options);
  struct TSignalled : TLog {
    int sleeps = 0;
    void SleepUntil(double) override {
      // The signal comes in the first pause; the clock does not reach the
      // lane's time. Far more calls than one would be a spinning driver.
      if (++sleeps > 100) return TLog::SleepUntil(1e9);
      Stop = true;
    }
  } signalled;
  signalled.Names = log.Names;
  signalled.Surfaces = log.Surfaces;
  TStepDriver driver(signalled);
  driver.Add(*a.lane);
  driver.Run();
  EXPECT_EQ(signalled.sleeps, 1);
  EXPECT_EQ(a.growth.NodeCount(), 1);
  EXPECT_EQ(signalled.Count("a", "end:stopped"), 1);
}

// A host whose own loop waits (a browser's animation frames) takes the
// turns in slices: RunDue with a budget stops when the budget is spent and
// says more is due at once, sleeps are the host's, and the structures are
// the ones Run grows from the same random state.
TEST_F(StepDriverTest, TurnsTakenInSlicesGrowWhatRunGrows) {
  TPlaced& whole = Lane("whole", 64, 48, Finishing(2));
  TStepDriver first(log);
  first.Add(*whole.lane);
  first.Run();

  ResetProgramState();
  Config.XCount = Config.YCount = Config.ZCount = 3;
  Config.GridType = grid::Cube;
  Config.DetailLevel = 6;
  Config.ClearScreen = 1;
  TPlaced& sliced = Lane("sliced", 64, 48, Finishing(2));
  log.PumpSeconds = 0.004;
  TStepDriver second(log);
  second.Add(*sliced.lane);
  int slices = 0, cut = 0;
  for (;;) {
    const double before = log.Now();
    const double next = second.RunDue(before + 0.010);
    ++slices;
    if (next == std::numeric_limits<double>::infinity()) break;
    ASSERT_GE(next, log.Now() - 1e-12);
    if (next == log.Now()) ++cut;  // the budget ended the slice, not a wait
    log.SleepUntil(next);
  }
  EXPECT_GT(cut, 0);
  EXPECT_GT(slices, 100);
  EXPECT_EQ(log.Count("sliced", "end:finished"), 2);
  ASSERT_EQ(sliced.growth.NodeCount(), whole.growth.NodeCount());
  for (int i = 1; i <= whole.growth.NodeCount(); ++i) {
    const TNode& a = whole.growth.Nodes()[static_cast<std::size_t>(i)];
    const TNode& b = sliced.growth.Nodes()[static_cast<std::size_t>(i)];
    ASSERT_TRUE(a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.Color == b.Color) << "node " << i;
  }
}

// A compositor that stops taking one output's pictures: its lane is held
// from a pump in the middle of its growth and takes no turn (nothing drawn,
// nothing presented) while the other lane grows on; RunDue says no turn is
// due once the held lane is all that is left, and the held run goes on
// where it stopped when released.
TEST_F(StepDriverTest, AHeldLaneTakesNoTurnUntilReleased) {
  TPlaced& a = Lane("a", 64, 48, Finishing());
  TPlaced& b = Lane("b", 48, 64, Finishing());
  TStepDriver driver(log);
  driver.Add(*a.lane);
  driver.Add(*b.lane);
  int nodesWhenHeld = -1;
  log.OnPump = [&] {
    if (nodesWhenHeld < 0 && a.growth.NodeCount() == 5) {
      a.lane->Hold(true);
      nodesWhenHeld = a.growth.NodeCount();
    }
  };
  const auto slice = [&] {
    const double next = driver.RunDue(std::numeric_limits<double>::infinity());
    if (next != std::numeric_limits<double>::infinity()) log.SleepUntil(next);
    return next;
  };
  // b grows, holds, wipes and is done; then only the held lane is left and
  // no turn is due.
  while (slice() != std::numeric_limits<double>::infinity()) {
  }
  EXPECT_EQ(log.Count("b", "end:finished"), 1);
  EXPECT_EQ(a.growth.NodeCount(), nodesWhenHeld) << "a held lane draws nothing";
  EXPECT_EQ(log.Count("a", "end:finished"), 0);
  const std::size_t presents = a.surface->Presented.size();
  EXPECT_EQ(slice(), std::numeric_limits<double>::infinity()) << "nothing due while every lane left is held";
  EXPECT_EQ(a.surface->Presented.size(), presents);

  a.lane->Hold(false);
  while (slice() != std::numeric_limits<double>::infinity()) {
  }
  EXPECT_EQ(log.Count("a", "end:finished"), 1);
  EXPECT_EQ(log.Count("a", "start"), 1) << "the held run went on, not a new one";
  EXPECT_EQ(a.growth.NodeCount(), 27);
}

}  // namespace
}  // namespace quindle::test
