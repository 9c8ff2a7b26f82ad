// Whole runs of the build cycle on an offscreen surface: the real growth
// generator and drawing, the window's services recorded by the surface.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "scene/build_cycle.h"
#include "scene/step_driver.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/recording_platform.h"

namespace quindle::test {
namespace {

namespace fs = std::filesystem;
using Call = TOffscreenSurface::Call;

class BuildCycleTest : public SceneTest {
 protected:
  BuildCycleTest() : SceneTest(64, 48) {}

  void SetUp() override {
    SceneTest::SetUp();
    Config.GridType = grid::Cube;  // 27 places, TargetCount 27
    Config.DetailLevel = 6;
    dir = fs::temp_directory_path() / ("quindle-build-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    saverForm = true;
    platform.Paths = {(dir / "quindle3d.bmp").string()};
  }
  void TearDown() override { fs::remove_all(dir); }

  // One run, as the full-screen saver window (saverForm) or the preview
  // runs it.
  void Build() {
    surface.Desktop = saverForm;
    last = DriveOneRun(platform, surface, growth, S(), TRunStyle{saverForm});
  }
  TRecordingPlatform platform{surface};
  bool saverForm = false;
  TRunValues last{};

  // Calls of one kind after the first Save or, when there was none, after the growth.
  int PumpsBefore(Call call) const {
    int pumps = 0;
    for (const auto& e : surface.Trace) {
      if (e.call == call) return pumps;
      pumps += e.call == Call::Pump;
    }
    return pumps;
  }
  int Sleeps(int ms) const {
    int n = 0;
    for (const auto& e : surface.Trace) n += e.call == Call::Sleep && e.value == ms;
    return n;
  }

  fs::path dir;
};

// A run that nothing disturbs: one pump per node, then save, wallpaper,
// a hold of 50 pumps and 100 ms sleeps, and a wipe of H div 2 + 1 steps.
TEST_F(BuildCycleTest, UndisturbedRunGrowsSavesHoldsAndWipes) {
  Config.SaveWallpaper = 1;
  quindle::TBmpImage atHold;
  int pumps = 0;
  platform.OnPump = [&] {
    if (++pumps == 28) atHold = surface.Picture();  // the first pump of the hold
  };
  Build();

  EXPECT_EQ(last.TargetCount, 27);
  EXPECT_EQ(growth.NodeCount(), 27);
  EXPECT_EQ(PumpsBefore(Call::Save), 27);
  EXPECT_EQ(surface.Count(Call::Save), 1);
  ASSERT_EQ(platform.Wallpapers, platform.Paths);
  EXPECT_EQ(Sleeps(100), 50);
  EXPECT_EQ(Sleeps(1), 48 / 2 + 1);
  EXPECT_EQ(surface.Count(Call::Pump), 27 + 50 + 25);
  EXPECT_EQ(surface.Count(Call::BlackLine), 2 * 25);

  // The file is the picture as it stood at the end of the growth.
  quindle::TBmpImage saved;
  ASSERT_TRUE(quindle::ReadBmpFile(platform.Paths[0], saved));
  EXPECT_EQ(saved.Width, 64);
  EXPECT_EQ(saved.Height, 48);
  EXPECT_TRUE(saved.Bgr == atHold.Bgr);
  int lit = 0;
  for (std::size_t i = 0; i < saved.Bgr.size(); i += 3) lit += saved.Bgr[i + 1] > 0;
  EXPECT_GT(lit, 50) << "the structure is in the picture";
}

struct Disturbance {
  const char* name;
  bool saverForm;
  int stopAtPump, restartAtPump;  // 0: never
  bool saved, held, wiped;
  int nodes;
};

void PrintTo(const Disturbance& d, std::ostream* os) { *os << d.name; }

class RunPhasesTest : public BuildCycleTest, public ::testing::WithParamInterface<Disturbance> {};

// What each kind of end does to the finishing steps.
TEST_P(RunPhasesTest, EndOfGrowthDecidesSaveHoldAndWipe) {
  const Disturbance d = GetParam();
  Config.SaveWallpaper = 1;
  saverForm = d.saverForm;
  int pumps = 0;
  platform.OnPump = [&] {
    ++pumps;
    if (pumps == d.stopAtPump) platform.Stop = true;
    if (pumps == d.restartAtPump) platform.RestartRun();
  };
  Build();
  EXPECT_EQ(growth.NodeCount(), d.nodes);
  EXPECT_EQ(surface.Count(Call::Save) > 0, d.saved);
  EXPECT_EQ(fs::exists(platform.Paths[0]), d.saved);
  EXPECT_EQ(!platform.Wallpapers.empty(), d.saved);
  EXPECT_EQ(Sleeps(100) > 0, d.held);
  EXPECT_EQ(surface.Count(Call::BlackLine) > 0, d.wiped);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunPhasesTest,
    ::testing::Values(
        Disturbance{"stop during growth", true, 5, 0, false, false, false, 5},
        Disturbance{"restart during growth", true, 0, 5, false, false, false, 5},
        Disturbance{"restart on the last node", true, 0, 27, false, false, false, 27},
        Disturbance{"stop during the hold", true, 27 + 3, 0, true, true, false, 27},
        Disturbance{"stop during the wipe", true, 27 + 50 + 4, 0, true, true, true, 27},
        Disturbance{"no saver window", false, 0, 0, false, false, false, 27}),
    [](const ::testing::TestParamInfo<Disturbance>& param) {
      std::string n = param.param.name;
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST_F(BuildCycleTest, StopDuringTheHoldEndsItAtTheNextTest) {
  int pumps = 0;
  platform.OnPump = [&] {
    if (++pumps == 27 + 3) platform.Stop = true;
  };
  Build();
  EXPECT_EQ(Sleeps(100), 2);  // the pump that saw the input ends the hold: no sleep after it
  EXPECT_EQ(surface.Count(Call::Pump), 27 + 3);
}

TEST_F(BuildCycleTest, StopDuringTheWipeLeavesThatStepUndrawn) {
  int pumps = 0;
  platform.OnPump = [&] {
    if (++pumps == 27 + 50 + 4) platform.Stop = true;
  };
  Build();
  EXPECT_EQ(surface.Count(Call::BlackLine), 2 * 3);
  EXPECT_EQ(Sleeps(1), 3);
}

// A surface that keeps its picture in a buffer of its own names the buffer
// the run draws into, and is told after every node's flush, before the pump
// that may end the run; the hold and the wipe draw through the surface.
struct PresentingSurface : TOffscreenSurface {
  using TOffscreenSurface::TOffscreenSurface;
  unsigned DrawBuffer() override { return GL_FRONT_LEFT; }  // not the default GL_FRONT
  void Present(const TDamage&) override {
    if (Count(Call::Sleep) > 0) return;  // the growth's presents only
    GLint buffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    presents.push_back({Count(Call::Pump), growth != nullptr ? static_cast<int>(growth->NodeCount()) : -1, buffer});
  }
  const TGrowth* growth = nullptr;
  struct Seen {
    int pumpsBefore, nodes;
    GLint drawBuffer;
  };
  std::vector<Seen> presents;
};

TEST(BuildCycleSurfaceTest, RunDrawsIntoTheSurfacesBufferAndPresentsEachNode) {
  ResetProgramState();
  Config.XCount = Config.YCount = Config.ZCount = 3;
  Config.GridType = grid::Cube;
  Config.DetailLevel = 6;
  PresentingSurface surface(64, 48);
  ASSERT_TRUE(surface.Ok()) << surface.Error();
  surface.Desktop = true;
  TRecordingPlatform platform(surface);
  TGrowth growth;
  surface.growth = &growth;
  DriveOneRun(platform, surface, growth, Bounded(Config), TRunStyle{true});
  ASSERT_EQ(surface.presents.size(), 27u);
  for (int k = 0; k < 27; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(surface.presents[k].pumpsBefore, k);
    EXPECT_EQ(surface.presents[k].nodes, k + 1);
    EXPECT_EQ(surface.presents[k].drawBuffer, GL_FRONT_LEFT);
  }
  EXPECT_EQ(surface.Count(Call::BlackLine), 2 * 25) << "the hold and the wipe still ran";
}

// A 6-sided prism of XCount 7 offers fewer places than its TargetCount
// (74 against 75 a layer): the generator runs out, and the run still saves,
// holds and wipes.
TEST_F(BuildCycleTest, GeneratorRunningOutOfPlacesStillSavesHoldsAndWipes) {
  Config.GridType = grid::SixSidedPrism;
  Config.XCount = 7;
  Config.YCount = 15;
  Config.ZCount = 3;
  Config.NodesType = nodes::None;
  Config.SaveWallpaper = 1;
  Build();
  EXPECT_EQ(last.TargetCount, 5 * 15 * 3);
  EXPECT_LT(growth.NodeCount(), last.TargetCount);
  EXPECT_EQ(surface.Count(Call::Save), 1);
  EXPECT_EQ(Sleeps(100), 50);
  EXPECT_EQ(surface.Count(Call::BlackLine), 2 * 25);
}

// The host's save failing ends the run there, told as such: no wallpaper,
// no hold, no wipe. The error names the file.
TEST_F(BuildCycleTest, AFailedSaveEndsTheRunWithTheErrorAndNoHold) {
  Config.SaveWallpaper = 1;
  struct TEnds : TRecordingPlatform {
    using TRecordingPlatform::TRecordingPlatform;
    void RunEnded(TStepLane&, TRunEndReason reason) override { seen.push_back(reason); }
    std::vector<TRunEndReason> seen;
  } ends(surface);
  const std::string path = (dir / "a" / "q.bmp").string();
  ends.Paths = {path};
  surface.Desktop = true;
  DriveOneRun(ends, surface, growth, S(), TRunStyle{true});
  EXPECT_EQ(ends.seen, std::vector<TRunEndReason>{TRunEndReason::SaveFailed});
  EXPECT_TRUE(ends.Wallpapers.empty());
  EXPECT_EQ(Sleeps(100), 0);
  EXPECT_EQ(surface.Count(Call::BlackLine), 0);
  try {
    surface.SaveImage(path);
    ADD_FAILURE() << "no error";
  } catch (const ESaveError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

TEST_F(BuildCycleTest, SaveImageWritesTheSurfaceAsABmpOrThrows) {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(3, 5, 10, 7);  // a block near the bottom left (GL rows count from the bottom)
  glClearColor(1.0f, 0.5f, 0.0f, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  const std::string path = platform.Paths[0];
  surface.SaveImage(path);
  quindle::TBmpImage saved;
  ASSERT_TRUE(quindle::ReadBmpFile(path, saved));
  const quindle::TBmpImage shown = surface.Picture();
  EXPECT_EQ(saved.Width, 64);
  EXPECT_EQ(saved.Height, 48);
  EXPECT_TRUE(saved.Bgr == shown.Bgr);
  EXPECT_EQ(surface.Pixel(3, 48 - 6), MakeColor(255, 128, 0));
  EXPECT_EQ(surface.Pixel(3, 48 - 4), 0u);
  EXPECT_THROW(surface.SaveImage((dir / "no" / "such" / "x.bmp").string()), ESaveError);
}

// The backdrop: black without a saver window or with ClearScreen, else the
// desktop image.
TEST_F(BuildCycleTest, BackdropIsTheDesktopOnlyUnderASaverWindowWithClearScreenOff) {
  surface.Snapshot.Width = 64;
  surface.Snapshot.Height = 48;
  surface.Snapshot.Bgr.assign(64 * 48 * 3, 0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = &surface.Snapshot.Bgr[(y * 64 + x) * 3];
      p[0] = static_cast<std::uint8_t>(x * 4);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = 200;
    }
  const struct {
    bool saverForm, clearScreen, desktop;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "saver " << c.saverForm << " clear " << c.clearScreen);
    surface.Desktop = c.saverForm;
    Config.ClearScreen = c.clearScreen;
    glClearColor(0, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    SetupSceneState(surface, S(), run.Diagonal);
    const quindle::TBmpImage shown = surface.Picture();
    if (c.desktop) {
      EXPECT_TRUE(shown.Bgr == surface.Snapshot.Bgr);
    } else {
      for (const std::uint8_t v : shown.Bgr) ASSERT_EQ(v, 0);
    }
  }
}

struct WipeCase {
  int height;
  bool clearScreen;
};

void PrintTo(const WipeCase& c, std::ostream* os) {
  *os << "height " << c.height << (c.clearScreen ? ", black" : ", desktop");
}

class WipeTest : public ::testing::TestWithParam<WipeCase> {
 protected:
  void SetUp() override { ResetConfiguration(); }
};

// The wipe of a whole run, as the full-screen saver runs it: every step
// pumps, then draws the top row 2i and the bottom row B - 2i, then sleeps
// 1 ms; after the last step every row shows black or the desktop.
TEST_P(WipeTest, WipeTouchesEveryRowTwoAStep) {
  const WipeCase c = GetParam();
  constexpr int W = 4;
  TOffscreenSurface surface(W, c.height);
  ASSERT_TRUE(surface.Ok()) << surface.Error();
  Config.ClearScreen = c.clearScreen;
  surface.Snapshot.Width = W;
  surface.Snapshot.Height = c.height;
  surface.Snapshot.Bgr.resize(static_cast<std::size_t>(W) * c.height * 3);
  for (std::size_t i = 0; i < surface.Snapshot.Bgr.size(); ++i) surface.Snapshot.Bgr[i] = static_cast<std::uint8_t>(1 + i % 251);
  Config.XCount = Config.YCount = Config.ZCount = 3;
  Config.GridType = grid::Cube;
  Config.DetailLevel = 6;
  surface.Desktop = true;
  TRecordingPlatform platform(surface);
  TGrowth growth;
  DriveOneRun(platform, surface, growth, Bounded(Config), TRunStyle{true});

  // The wipe: everything after the hold's last 100 ms sleep.
  std::size_t holdEnd = 0;
  for (std::size_t i = 0; i < surface.Trace.size(); ++i)
    if (surface.Trace[i].call == Call::Sleep && surface.Trace[i].value == 100) holdEnd = i + 1;
  ASSERT_GT(holdEnd, 0u) << "no hold";
  surface.Trace.erase(surface.Trace.begin(), surface.Trace.begin() + static_cast<std::ptrdiff_t>(holdEnd));

  const Call draw = c.clearScreen ? Call::BlackLine : Call::SnapshotStrip;
  const int b = c.height % 2 == 0 ? c.height + 1 : c.height;
  std::vector<int> rows;
  for (int i = 0; i <= c.height / 2; ++i) {
    rows.push_back(2 * i);
    rows.push_back(b - 2 * i);
  }
  ASSERT_EQ(surface.Trace.size(), static_cast<std::size_t>(c.height / 2 + 1) * 4);
  for (std::size_t step = 0; step < surface.Trace.size() / 4; ++step) {
    const auto* e = &surface.Trace[step * 4];
    EXPECT_EQ(e[0].call, Call::Pump);
    EXPECT_EQ(e[1].call, draw);
    EXPECT_EQ(e[1].value, rows[step * 2]);
    EXPECT_EQ(e[2].call, draw);
    EXPECT_EQ(e[2].value, rows[step * 2 + 1]);
    EXPECT_EQ(e[3].call, Call::Sleep);
    EXPECT_EQ(e[3].value, 1);
  }
  const quindle::TBmpImage shown = surface.Picture();
  if (c.clearScreen) {
    for (const std::uint8_t v : shown.Bgr) ASSERT_EQ(v, 0);
  } else {
    EXPECT_TRUE(shown.Bgr == surface.Snapshot.Bgr);
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, WipeTest,
                         ::testing::Values(WipeCase{5, true}, WipeCase{5, false}, WipeCase{768, true},
                                           WipeCase{768, false}, WipeCase{1, true}, WipeCase{2, false}));

}  // namespace
}  // namespace quindle::test

namespace quindle::test {
namespace {

// --- what a step says it changed --------------------------------------------

// One rectangle for two only where it covers no more than both apart.
TEST(DamageTest, JoinsOnlyWhereOneRectangleCoversNoMoreThanTwo) {
  TDamage d;
  d.Add(TPixelRect{0, 0, 10, 10});
  d.Add(TPixelRect{50, 50, 60, 60});
  EXPECT_EQ(d.Count(), 2);
  EXPECT_EQ(d.Area(), 200);
  d.Add(TPixelRect{10, 0, 20, 10});  // the first's neighbour along a whole side
  EXPECT_EQ(d.Count(), 2);
  EXPECT_EQ(d.Area(), 300);
  d.Add(TPixelRect{52, 52, 58, 58});  // inside the second
  EXPECT_EQ(d.Count(), 2);
  d.Add(TPixelRect{18, 8, 52, 52});  // bridging them would cover far more
  EXPECT_EQ(d.Count(), 3);
  EXPECT_TRUE(d.Bounds() == (TPixelRect{0, 0, 60, 60}));
  d.Add(TPixelRect{0, 0, 60, 60});  // over all of them
  ASSERT_EQ(d.Count(), 1);
  EXPECT_TRUE(*d.begin() == (TPixelRect{0, 0, 60, 60}));
  d.Add(TPixelRect{5, 5, 5, 9});  // empty
  EXPECT_EQ(d.Count(), 1);
}

TEST(DamageTest, BeyondItsCapacityANewPartJoinsTheNearestAndNothingIsLost) {
  TDamage d;
  std::vector<TPixelRect> added;
  for (int i = 0; i < TDamage::Capacity + 7; ++i) {
    const TPixelRect r{i * 20, (i % 5) * 30, i * 20 + 4, (i % 5) * 30 + 4};
    added.push_back(r);
    d.Add(r);
  }
  EXPECT_LE(d.Count(), TDamage::Capacity);
  for (const TPixelRect& r : added) {
    bool covered = false;
    for (const TPixelRect& part : d)
      covered = covered || (part.Left <= r.Left && part.Top <= r.Top && part.Right >= r.Right && part.Bottom >= r.Bottom);
    EXPECT_TRUE(covered) << r.Left << "," << r.Top;
  }
  EXPECT_LT(d.Area(), d.Bounds().Right * static_cast<long long>(d.Bounds().Bottom) / 2) << "merged into one blob";
}

struct BoundsCase {
  const char* name;
  int grid, nodes, links;
  bool randomOrientation, wireframe;
  double nodeSize;
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

class StepBoundsTest : public ::testing::TestWithParam<BoundsCase> {
 protected:
  void SetUp() override { ResetProgramState(); }
};

// Every pixel a step changes lies inside what the step says it changed:
// the first step's whole surface, each node's projected bounds, each wipe
// step's two rows. Read back step by step from a real run.
TEST_P(StepBoundsTest, EveryChangedPixelIsInsideTheStepsRectangles) {
  const BoundsCase c = GetParam();
  Config.XCount = Config.YCount = Config.ZCount = 4;
  Config.GridType = c.grid;
  Config.NodesType = c.nodes;
  Config.LinksType = c.links;
  Config.RandomOrientation = c.randomOrientation;
  Config.Wireframe = c.wireframe;
  Config.NodeSize = c.nodeSize;
  Config.DetailLevel = 6;
  Config.ClearScreen = 1;
  constexpr int W = 96, H = 64;
  TOffscreenSurface surface(W, H);
  ASSERT_TRUE(surface.Ok()) << surface.Error();
  surface.Desktop = true;
  TGrowth growth;
  const TSceneSettings settings = Bounded(Config);
  // Something to change on the first step: the backdrop must cover it.
  glClearColor(0.2f, 0.4f, 0.6f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  TBuildRun run(surface, growth, settings, TRunStyle{true});
  TBmpImage before = surface.Picture();
  int steps = 0, drawnOutside = 0, nodesSeen = 0;
  while (run.Phase() != TRunPhase::Done) {
    const TRunPhase phase = run.Phase();
    const TBuildStep step = run.Step();
    ++steps;
    const TBmpImage after = surface.Picture();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 3;
        if (before.Bgr[i] == after.Bgr[i] && before.Bgr[i + 1] == after.Bgr[i + 1] && before.Bgr[i + 2] == after.Bgr[i + 2])
          continue;
        bool inside = false;
        for (const TPixelRect& r : step.Changed) inside = inside || (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom);
        if (!inside && ++drawnOutside <= 5)
          ADD_FAILURE() << PhaseName(phase) << " step " << steps << " changed (" << x << "," << y << ") outside its rectangles";
      }
    if (phase == TRunPhase::Growing && step.Drew) {
      ++nodesSeen;
      // Small nodes cover a part of the surface only (large ones near the
      // eye may cover it all).
      if (nodesSeen > 1 && c.nodeSize <= 0.5) {
        EXPECT_LT(step.Changed.Area(), W * H) << "a node's bounds are the whole surface";
      }
    }
    if (phase == TRunPhase::Wiping) {
      EXPECT_LE(step.Changed.Area(), 2 * W);
    }
    before = after;
  }
  EXPECT_EQ(nodesSeen, growth.NodeCount());
  EXPECT_EQ(drawnOutside, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StepBoundsTest,
    ::testing::Values(BoundsCase{"spheres_and_wires", grid::Cube, nodes::Sphere, links::Wire, false, false, 0.2},
                      BoundsCase{"turned_cubes_and_rods", grid::ThreeSidedPrism, nodes::Cube, links::Cylinder, true, false, 0.5},
                      BoundsCase{"large_turned_cylinders", grid::SixSidedPrism, nodes::Cylinder, links::Wire, true, true, 1.0},
                      BoundsCase{"wires_alone_chaotic", grid::Chaotic, nodes::None, links::None, false, false, 0.0},
                      BoundsCase{"dual_cones_wireframe", grid::Cube, nodes::DualCone, links::Cylinder, true, true, 0.4}),
    [](const ::testing::TestParamInfo<BoundsCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quindle::test
