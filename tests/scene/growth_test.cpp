// The growth generator against its plain-scan reference, and the behaviour
// of the generator's rules on small hand-made stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "scene/growth.h"
#include "scene/growth_index.h"
#include "scene/kinds.h"
#include "scene/random.h"
#include "scene/run.h"
#include "scene/scene_settings.h"
#include "settings/config_record.h"
#include "tests/support/growth_scan/growth_scan.h"
#include "tests/support/program_state.h"

namespace quindle {
namespace {

struct Box {
  int grid, x, y, z;
};

// The generator under test: one store, as the saver has one.
TGrowth& G() {
  static TGrowth growth;
  return growth;
}

void Configure(const Box& b, int colorMode, bool separate) {
  ResetProgramState();
  G().Reset();
  Config.GridType = static_cast<std::uint8_t>(b.grid);
  Config.XCount = static_cast<std::uint8_t>(b.x);
  Config.YCount = static_cast<std::uint8_t>(b.y);
  Config.ZCount = static_cast<std::uint8_t>(b.z);
  Config.ColorMode = static_cast<std::uint8_t>(colorMode);
  Config.SeparateGroups = separate ? 1 : 0;
}

// A run started as the build cycle starts it, with the settings of Config.
TRunValues StartRun() { return BeginRun(G(), Bounded(Config)); }

using Place = bool (*)(TGrowth&);
bool Indexed(TGrowth& g) { return g.PlaceNextNode(); }
constexpr Place Scanned = &TGrowthScan::PlaceNextNode;

// Everything a call leaves behind that anyone can see.
struct Step {
  bool placed;
  TNode node;
  std::vector<std::int32_t> neighbours;
  std::int32_t nearest;
  ColorRef groupColor;
  std::uint64_t randomState;
};

Step StepOf(const TGrowth& g, bool placed) {
  return {placed, placed ? g.Newest() : TNode{}, g.Neighbours(), g.NearestIndex(), g.GroupColor(), RandomState()};
}

bool operator==(const Step& a, const Step& b) {
  return a.placed == b.placed && a.node.X == b.node.X && a.node.Y == b.node.Y && a.node.Z == b.node.Z &&
         a.node.Color == b.node.Color && a.neighbours == b.neighbours && a.nearest == b.nearest &&
         a.groupColor == b.groupColor && a.randomState == b.randomState;
}

std::ostream& operator<<(std::ostream& os, const Step& s) {
  os << (s.placed ? "placed" : "failed") << " (" << s.node.X << ", " << s.node.Y << ", " << s.node.Z << ") colour "
     << s.node.Color << " links";
  for (auto k : s.neighbours) os << ' ' << k;
  return os << " nearest " << s.nearest << " group " << s.groupColor << " random " << s.randomState;
}

// One run as the build cycle makes it, up to maxNodes nodes.
std::vector<Step> Grow(std::uint64_t seed, int maxNodes, Place place) {
  RandomSeed(seed);
  const TRunValues run = StartRun();
  std::vector<Step> steps;
  for (;;) {
    const bool placed = place(G());
    steps.push_back(StepOf(G(), placed));
    if (!placed || G().NodeCount() >= run.TargetCount || G().NodeCount() >= maxNodes) break;
  }
  return steps;
}

void ExpectSameRun(std::uint64_t seed, int maxNodes) {
  const std::vector<Step> reference = Grow(seed, maxNodes, Scanned);
  const std::vector<Step> indexed = Grow(seed, maxNodes, Indexed);
  ASSERT_EQ(reference.size(), indexed.size());
  for (std::size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(reference[i], indexed[i]) << "call " << i + 1;
}

// Boxes of every grid, small, large and uneven. The full runs end by a
// failed call on the regular grids (every place filled, or the last free
// places missed 25000 times).
const Box FullRuns[] = {
    {grid::Cube, 3, 3, 3},         {grid::Cube, 9, 8, 7},          {grid::Cube, 3, 30, 7},
    {grid::ThreeSidedPrism, 3, 3, 3}, {grid::ThreeSidedPrism, 7, 15, 4}, {grid::ThreeSidedPrism, 12, 3, 11},
    {grid::SixSidedPrism, 7, 15, 3}, {grid::SixSidedPrism, 10, 9, 8}, {grid::SixSidedPrism, 30, 4, 3},
    {grid::Chaotic, 3, 3, 3},      {grid::Chaotic, 8, 6, 9},       {grid::Chaotic, 5, 30, 3},
};

using RunCase = std::tuple<Box, int /*colour mode*/, bool /*separate groups*/>;

class SameAsScan : public ::testing::TestWithParam<RunCase> {};

TEST_P(SameAsScan, WholeRunsGiveTheSameNodesLinksAndDraws) {
  const auto& [box, colorMode, separate] = GetParam();
  for (const std::uint64_t seed : {RandomInitialState, std::uint64_t{1}, std::uint64_t{0x9E3779B97F4A7C15ULL}}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Configure(box, colorMode, separate);
    ExpectSameRun(seed, MaxNodes);
  }
}

std::vector<RunCase> AllRunCases() {
  std::vector<RunCase> cases;
  int mode = 0;
  for (const Box& b : FullRuns)
    for (bool separate : {false, true}) cases.emplace_back(b, mode++ % 4, separate);
  return cases;
}

std::string RunCaseName(const ::testing::TestParamInfo<RunCase>& info) {
  const auto& [b, mode, separate] = info.param;
  return "grid" + std::to_string(b.grid) + "_" + std::to_string(b.x) + "x" + std::to_string(b.y) + "x" +
         std::to_string(b.z) + "_colour" + std::to_string(mode) + (separate ? "_groups" : "_nogroups");
}

INSTANTIATE_TEST_SUITE_P(Boxes, SameAsScan, ::testing::ValuesIn(AllRunCases()), RunCaseName);

// The largest boxes, through the first few thousand nodes: far searches
// across the whole box (separated groups) and crowded cells.
TEST(SameAsScanLarge, FirstNodesOfTheLargestBoxes) {
  const Box boxes[] = {{grid::Cube, 30, 30, 30},     {grid::ThreeSidedPrism, 30, 30, 30},
                       {grid::SixSidedPrism, 30, 30, 30}, {grid::Chaotic, 30, 30, 30},
                       {grid::Chaotic, 30, 3, 30},    {grid::Cube, 30, 30, 3}};
  int mode = 0;
  for (const Box& b : boxes)
    for (bool separate : {true, false}) {
      SCOPED_TRACE(RunCaseName({RunCase{b, mode % 4, separate}, 0}));
      Configure(b, mode++ % 4, separate);
      ExpectSameRun(static_cast<std::uint64_t>(mode) * 7919, 600);
    }
}

// Many short runs on many seeds with the grid drawn at random each run.
TEST(SameAsScanSeeds, RandomGridOnManySeeds) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const int x = 3 + static_cast<int>(seed * 7 % 13), y = 3 + static_cast<int>(seed * 5 % 11),
              z = 3 + static_cast<int>(seed * 3 % 9);
    Configure({grid::Random, x, y, z}, static_cast<int>(seed % 4), seed % 3 != 0);
    ExpectSameRun(seed, 400);
  }
}

// Back-to-back runs without any reset but the build cycle's own: the index
// has to forget each earlier run.
TEST(SameAsScanSeeds, ConsecutiveRunsShareOneStore) {
  Configure({grid::Cube, 12, 12, 12}, colors::RandomPerGroup, true);
  std::vector<std::vector<Step>> reference, indexed;
  RandomSeed(77);
  for (int run = 0; run < 4; ++run) reference.push_back(Grow(1000 + run, 200 + 300 * (run % 2), Scanned));
  G().Reset();
  for (int run = 0; run < 4; ++run) indexed.push_back(Grow(1000 + run, 200 + 300 * (run % 2), Indexed));
  EXPECT_TRUE(reference == indexed);
}

// One run of a sequence, as the saver grows them one after another: the
// settings the run starts with and where it ends. A stop and a restart
// look alike to the generator (the build cycle stops calling it); a run
// with no stop ends at its target or by a failed call.
struct PlannedRun {
  Box box;
  int colorMode;
  bool separate;
  int stopAt;  // end the run after this many nodes; 0: at its natural end
};

std::ostream& operator<<(std::ostream& os, const PlannedRun& r) {
  return os << "grid " << r.box.grid << " " << r.box.x << "x" << r.box.y << "x" << r.box.z << " colour "
            << r.colorMode << (r.separate ? " groups" : "") << " stop " << r.stopAt;
}

// The runs of a plan grown back to back in one store and one random stream,
// with nothing reset between runs but what the build cycle's run start does.
std::vector<std::vector<Step>> GrowSequence(std::uint64_t seed, const std::vector<PlannedRun>& plan, Place place) {
  ResetProgramState();
  G().Reset();
  RandomSeed(seed);
  std::vector<std::vector<Step>> runs;
  for (const PlannedRun& r : plan) {
    Config.GridType = static_cast<std::uint8_t>(r.box.grid);
    Config.XCount = static_cast<std::uint8_t>(r.box.x);
    Config.YCount = static_cast<std::uint8_t>(r.box.y);
    Config.ZCount = static_cast<std::uint8_t>(r.box.z);
    Config.ColorMode = static_cast<std::uint8_t>(r.colorMode);
    Config.SeparateGroups = r.separate ? 1 : 0;
    const TRunValues run = StartRun();
    std::vector<Step>& steps = runs.emplace_back();
    for (;;) {
      const bool placed = place(G());
      steps.push_back(StepOf(G(), placed));
      const int count = G().NodeCount();
      if (!placed || count >= run.TargetCount || (r.stopAt > 0 && count >= r.stopAt)) break;
    }
  }
  return runs;
}

void ExpectSameSequence(std::uint64_t seed, const std::vector<PlannedRun>& plan) {
  const auto reference = GrowSequence(seed, plan, Scanned);
  const auto indexed = GrowSequence(seed, plan, Indexed);
  ASSERT_EQ(reference.size(), indexed.size());
  for (std::size_t run = 0; run < reference.size(); ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run + 1 << ": " << plan[run]);
    ASSERT_EQ(reference[run].size(), indexed[run].size());
    for (std::size_t i = 0; i < reference[run].size(); ++i)
      ASSERT_EQ(reference[run][i], indexed[run][i]) << "call " << i + 1;
  }
}

// The smallest 6-sided prism whose target is just above the store size at
// which the index takes over (3 x 5 x 5: 50 nodes), grown again and again:
// a run that ends at 49 or 50 nodes is followed by one whose early nodes
// may land on the same places.
TEST(SameAsScanSequences, SmallPrismRunsAroundTheIndexThreshold) {
  const std::vector<PlannedRun> plan(300, PlannedRun{{grid::SixSidedPrism, 3, 5, 5}, colors::RandomPerGroup, false, 0});
  ExpectSameSequence(5, plan);
}

// Runs stopped at every count around the threshold, each followed by a
// whole run of the same box.
TEST(SameAsScanSequences, RunsStoppedAroundTheIndexThreshold) {
  std::vector<PlannedRun> plan;
  for (int repeat = 0; repeat < 6; ++repeat)
    for (int stop = 44; stop <= 54; ++stop) {
      plan.push_back({{grid::Cube, 4, 4, 4}, colors::SinglePersistent, false, stop});
      plan.push_back({{grid::Cube, 4, 4, 4}, colors::SinglePersistent, false, 0});
    }
  ExpectSameSequence(11, plan);
}

// Random sequences: grids, boxes (small most of the time, around the
// threshold often, large now and then), colour modes, separated groups,
// and every way a run ends: at its target, by a stop or restart at any
// count, and by finding no place (boxes whose grid offers fewer places
// than the target, and full grids).
TEST(SameAsScanSequences, RandomSequencesOfRuns) {
  for (std::uint64_t sequence = 1; sequence <= 6; ++sequence) {
    SCOPED_TRACE("sequence " + std::to_string(sequence));
    std::mt19937_64 pick(sequence);  // the plan's own numbers, apart from the saver's stream
    auto between = [&pick](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(pick); };
    std::vector<PlannedRun> plan;
    for (int run = 0; run < 40; ++run) {
      PlannedRun r{};
      r.box.grid = between(0, 3);
      const int size = between(0, 9);
      const int hi = size < 6 ? 5 : size < 9 ? 8 : 20;
      r.box.x = between(3, hi);
      r.box.y = between(3, hi);
      r.box.z = between(3, hi);
      if (between(0, 5) == 0) r.box = {grid::SixSidedPrism, 7, between(3, 6), 3};  // fewer places than its target
      r.colorMode = between(0, 3);
      r.separate = between(0, 1) == 1;
      const int end = between(0, 3);
      r.stopAt = end == 0 ? 0 : end == 1 ? between(40, 60) : between(1, 150);
      plan.push_back(r);
    }
    ExpectSameSequence(sequence * 1000, plan);
  }
}

// A store written by hand (as tests and tools may), with twins and ties.
// Two stores of the same nodes, one asked by the scans and one through the
// index: every question must leave both with the same answer and the same
// NearestIndex.
class HandStore : public ::testing::Test {
 protected:
  void SetUp() override { Configure({grid::Cube, 9, 9, 9}, colors::SinglePersistent, false); }
  void Add(double x, double y, double z, ColorRef c = 0) {
    scanned.AddNode(x, y, z, c);
    indexed.AddNode(x, y, z, c);
  }
  void FillLattice(int n) {
    for (int z = 0; z < n; ++z)
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) Add(x - n / 2, y - n / 2, z - n / 2, static_cast<ColorRef>(indexed.NodeCount()));
  }
  // NearestDistance and its scan agree on distance and NearestIndex.
  void ExpectNearestAgrees(const TPoint3D& p) {
    const double byScan = TGrowthScan::NearestDistance(scanned, p);
    const double byIndex = indexed.NearestDistance(p);
    EXPECT_EQ(byScan, byIndex) << p.X << ", " << p.Y << ", " << p.Z;
    EXPECT_EQ(scanned.NearestIndex(), indexed.NearestIndex()) << p.X << ", " << p.Y << ", " << p.Z;
  }
  TGrowth scanned, indexed;
};

TEST_F(HandStore, EmptyStoreGivesThousandAndKeepsNearestIndex) {
  EXPECT_EQ(indexed.NearestDistance(Point3D(0, 0, 0)), 1000.0);
  EXPECT_EQ(indexed.NearestIndex(), 0);
  // After a run's nodes, a new run's empty store answers 1000 again.
  Add(1, 1, 1);
  EXPECT_EQ(indexed.NearestDistance(Point3D(0, 0, 0)), std::sqrt(3.0));
  EXPECT_EQ(indexed.NearestIndex(), 1);
  RandomSeed(3);
  BeginRun(indexed, Bounded(Config));
  EXPECT_EQ(indexed.NearestDistance(Point3D(1, 1, 1)), 1000.0);
  EXPECT_EQ(indexed.NearestIndex(), 0);
}

TEST_F(HandStore, NearestMatchesScanOnTiesTwinsFacesAndFarPoints) {
  FillLattice(5);  // 125 nodes, -2..2 on every axis
  Add(1, 1, 1);    // a twin of an earlier node: the earlier index wins at d = 0
  Add(0.5, 0, 0);
  Add(0.5, 0, 0);  // twins between two lattice nodes
  Add(6.3, -7.1, 2.2);
  const double specials[][3] = {
      {0, 0, 0},      {1, 1, 1},        {0.5, 0, 0},       {0.5, 0.5, 0.5},   {-0.25, 0, 0},    {0.75, 0.75, 0.75},
      {-18.25, 0, 0}, {17.7, 17.7, 17.7}, {-18.2, -18.2, -18.2}, {14, -15, 14}, {6.3, -7.1, 2.2}, {3.75, -2.25, 9},
      {40, 0, 0},     {0, -100, 0},     {1e6, 1e6, 1e6},
  };
  for (const auto& s : specials) ExpectNearestAgrees(Point3D(s[0], s[1], s[2]));
  RandomSeed(5);
  for (int i = 0; i < 3000; ++i) {
    const double span = i % 3 == 0 ? 36.0 : 7.0;  // near the lattice, or anywhere in the covered box
    ExpectNearestAgrees(Point3D(RandomReal() * span - span / 2, RandomReal() * span - span / 2,
                                RandomReal() * span - span / 2));
  }
}

TEST_F(HandStore, ANewRunWrittenByHandIsSeenWhole) {
  FillLattice(5);
  ExpectNearestAgrees(Point3D(0.2, 0.1, 0));  // the index now holds the lattice
  // A new run written by hand, shorter than the old one, then longer.
  for (int count : {100, 200}) {
    scanned.Reset();
    indexed.Reset();
    const double y = count < 150 ? 7.5 : -7.5;
    for (int i = 0; i < count; ++i) Add(i * 0.15 - 15, y, -3.25);
    for (double x : {-15.0, -10.1, 0.0, 14.9, 20.0}) ExpectNearestAgrees(Point3D(x, y - 0.5, -3.0));
  }
}

TEST_F(HandStore, StoreOutsideTheCoveredBoxStillAnswersExactly) {
  FillLattice(4);
  Add(0, 0, 250);
  Add(-300, 0, 0);
  for (double z : {0.4, 100.0, 249.0, 251.0}) ExpectNearestAgrees(Point3D(0, 0, z));
  ExpectNearestAgrees(Point3D(-299, 0, 0));
}

// Stores written by hand with nodes near, but not on, the grid's places
// (a quarter or a third of a unit off): the generator must judge them by
// their real distances, as the scan does.
TEST_F(HandStore, NodesOffTheGridsPlacesAreJudgedByTheirDistances) {
  const double offsets[][3] = {{0.3, 0, 0}, {0, 0.3, 0}, {0, 0, 0.45}, {0.25, 0.25, 0}, {0, 0, 0.0}};
  for (const TKind& kind : GridTypes) {
    const int grid = kind.Code;
    SCOPED_TRACE(kind.Label);
    Configure({grid, 7, 7, 7}, colors::RandomPerGroup, grid % 2 == 0);
    RandomSeed(grid + 1);
    StartRun();
    // A third of the places of the grid, each moved by one of the offsets.
    std::vector<TNode> store;
    for (int i = 0; i < 60; ++i) {
      ASSERT_TRUE(TGrowthScan::PlaceNextNode(G()));
      TNode n = G().Newest();
      const auto& o = offsets[i % 5];
      n.X += o[0];
      n.Y += o[1];
      n.Z += o[2];
      store.push_back(n);
    }
    TGrowthRun run = G().Run();
    run.GroupColor = G().GroupColor();
    const std::uint64_t state = RandomState();
    std::vector<Step> reference, byIndex;
    for (auto* steps : {&reference, &byIndex}) {
      TGrowth& g = steps == &reference ? scanned : indexed;
      g.StartRun(run);
      for (const TNode& n : store) g.AddNode(n.X, n.Y, n.Z, n.Color);
      RandomSetState(state);
      for (int i = 0; i < 80; ++i) {
        const bool placed = steps == &reference ? TGrowthScan::PlaceNextNode(g) : g.PlaceNextNode();
        steps->push_back(StepOf(g, placed));
      }
    }
    for (std::size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(reference[i], byIndex[i]) << "call " << i + 1;
  }
}

// The index's own questions against a brute-force answer, on one store and
// then on a new, shorter run taken in after it.
TEST(GrowthIndex, QuestionsMatchBruteForce) {
  std::vector<TNode> nodes(MaxNodes + 1);
  int count = 0;
  TGrowthIndex index(nodes.data());
  index.Forget({TPlaceLayout::None, 9, 9, 9});
  auto add = [&](double x, double y, double z) {
    ++count;
    nodes[count].X = x;
    nodes[count].Y = y;
    nodes[count].Z = z;
    index.Add(count);
  };
  auto check = [&](const TPoint3D& p, double radius) {
    bool any = false;
    double least = 1e300;
    std::vector<std::int32_t> within;
    for (int k = 1; k <= count; ++k) {
      const double e = Distance(p, nodes[k]);
      any = any || e <= radius;
      least = std::min(least, e);
      if (e <= radius) within.push_back(k);
    }
    ASSERT_TRUE(index.Ready());
    EXPECT_EQ(index.AnyWithin(p, radius), any) << p.X << ", " << p.Y << ", " << p.Z << " r " << radius;
    const double m = index.MinWithin(p, radius, -1.0);
    if (least <= radius) EXPECT_EQ(m, least);
    else EXPECT_GT(m, radius);
    std::vector<std::int32_t> near;
    index.NodesNear(p, radius, near);
    std::sort(near.begin(), near.end());
    EXPECT_EQ(near, within);
  };
  RandomSeed(8);
  for (int i = 0; i < 300; ++i) add(RandomReal() * 20 - 10, RandomReal() * 20 - 10, RandomReal() * 20 - 10);
  for (int i = 0; i < 400; ++i) {
    const TPoint3D p = Point3D(RandomReal() * 30 - 15, RandomReal() * 30 - 15, RandomReal() * 30 - 15);
    check(p, i % 4 == 0 ? 17.3 : i % 4 == 1 ? 1.1 : i % 4 == 2 ? 0.7 : 4.5);
  }
  const TPoint3D old = nodes[250];
  check(old, 0.5);
  // A new run of 60 nodes far from the old node 250, whose entry stays in
  // the store above the new count.
  index.Forget({TPlaceLayout::None, 9, 9, 9});
  count = 0;
  for (int i = 0; i < 60; ++i) add(14, -14 + i * 0.4, 14);
  check(old, 0.5);
  check(Point3D(0, 0, 0), 3.0);
  for (int i = 0; i < 100; ++i) check(Point3D(RandomReal() * 30 - 15, RandomReal() * 30 - 15, 14), 2.0);
}

// The cube grid refuses an occupied place (d = 0) and a place touching the
// structure only diagonally (d = 1.414): every node placed next to a single
// node sits exactly 1 away and is linked to it.
TEST(HandStoreRuns, CubeAcceptsOnlyFaceNeighbours) {
  Configure({grid::Cube, 3, 3, 3}, colors::SinglePersistent, false);
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    RandomSeed(seed);
    StartRun();
    G().AddNode(0, 0, 0, 0);
    ASSERT_TRUE(G().PlaceNextNode());
    EXPECT_EQ(Distance(G().Nodes()[1], G().Nodes()[2]), 1.0);
    EXPECT_EQ(G().Neighbours(), std::vector<std::int32_t>{1});
  }
}

// A full grid: every candidate lands on an occupied place. The call fails
// having stored nothing, after 25001 candidates (the last is dropped
// untested) of three draws each.
TEST(HandStoreRuns, FullGridFailsAfterTwentyFiveThousandCandidates) {
  for (int n : {3, 7}) {  // a small store (scanned) and one large enough for the index
    SCOPED_TRACE(n);
    Configure({grid::Cube, n, n, n}, colors::SinglePersistent, false);
    RandomSeed(42);
    StartRun();
    for (int z = 0; z < n; ++z)
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) G().AddNode(x - n / 2, y - n / 2, z - n / 2, 0);
    const std::uint16_t count = G().NodeCount();
    const std::uint64_t start = RandomState();
    EXPECT_FALSE(G().PlaceNextNode());
    EXPECT_EQ(G().NodeCount(), count);
    EXPECT_TRUE(G().Neighbours().empty());
    const std::uint64_t after = RandomState();
    RandomSetState(start);
    for (int i = 0; i < (MaxAttempts + 1) * 3; ++i) RandomInt(1);
    EXPECT_EQ(after, RandomState());
  }
}

// A full store refuses at once, stores nothing and draws nothing.
TEST(HandStoreRuns, FullStoreRefusesWithoutDrawing) {
  Configure({grid::Chaotic, 30, 30, 30}, colors::RandomPerNode, true);
  RandomSeed(6);
  StartRun();
  // Links first, so that the refused call's empty list shows.
  while (G().Neighbours().empty()) ASSERT_TRUE(G().PlaceNextNode());
  while (G().NodeCount() < MaxNodes) {
    const int i = G().NodeCount();
    G().AddNode(i % 30 - 15, i / 30 % 30 - 15, i / 900 - 15, 0);
  }
  const std::uint64_t state = RandomState();
  EXPECT_FALSE(G().PlaceNextNode());
  EXPECT_EQ(G().NodeCount(), MaxNodes);
  EXPECT_TRUE(G().Neighbours().empty());
  EXPECT_EQ(RandomState(), state);
  EXPECT_EQ(G().AddNode(0, 0, 0, 0), 0) << "nor by hand";
}

// The first node of a run: always the first candidate. With separated
// groups it is "far" from the empty store, so one real is drawn, and with
// a chance of 0.2 a new group colour after it.
TEST(FirstNode, FirstCandidateAcceptedWithOrWithoutNewGroup) {
  int newGroups = 0;
  for (std::uint64_t seed = 1; seed <= 50; ++seed) {
    for (bool separate : {false, true}) {
      Configure({grid::Cube, 15, 15, 15}, colors::RandomPerGroup, separate);
      RandomSeed(seed);
      StartRun();
      const ColorRef runColor = G().GroupColor();
      const std::uint64_t start = RandomState();
      ASSERT_TRUE(G().PlaceNextNode());
      const std::uint64_t after = RandomState();
      EXPECT_EQ(G().NodeCount(), 1);
      EXPECT_TRUE(G().Neighbours().empty());
      EXPECT_EQ(G().NearestIndex(), 0);
      // Replay the draws: the candidate, then (groups only) the real and colour.
      RandomSetState(start);
      const double x = RandomInt(15) - 7, y = RandomInt(15) - 7, z = RandomInt(15) - 7;
      const TNode& first = G().Nodes()[1];
      EXPECT_EQ(first.X, x);
      EXPECT_EQ(first.Y, y);
      EXPECT_EQ(first.Z, z);
      ColorRef expected = runColor;
      if (separate && RandomReal() < 0.2) {
        expected = static_cast<ColorRef>(RandomInt(0xFFFFFF));
        ++newGroups;
      }
      EXPECT_EQ(first.Color, expected);
      EXPECT_EQ(RandomState(), after);
    }
  }
  EXPECT_GT(newGroups, 0);
}

// The random source's state whose next 32-bit output is 0xFFFFFFFF, the
// largest (PCG32 as scene/random.h describes it: rotation 0 from the top
// five bits, and every bit of the xorshift set).
std::uint64_t StateBeforeLargestOutput() {
  std::uint64_t s = 0;
  for (int i = 58; i >= 27; --i) {
    const std::uint64_t higher = i + 18 < 59 ? (s >> (i + 18)) & 1 : 0;
    s |= (1 ^ higher) << i;
  }
  return s;
}

// The state n draws before s.
std::uint64_t Back(std::uint64_t s, int n) {
  const std::uint64_t multiplier = 6364136223846793005ULL, increment = 1442695040888963407ULL;
  std::uint64_t inverse = multiplier;  // Newton's iteration for the inverse mod 2^64
  for (int i = 0; i < 6; ++i) inverse *= 2 - multiplier * inverse;
  for (int i = 0; i < n; ++i) s = (s - increment) * inverse;
  return s;
}

// A random colour is RandomInt(0xFFFFFF): at the largest output of the
// source it is 0xFFFFFE, so pure white never comes up.
TEST(RandomColours, LargestDrawIsNotWhite) {
  const std::uint64_t top = StateBeforeLargestOutput();
  Configure({grid::Cube, 3, 3, 3}, colors::RandomPerNode, false);
  RandomSetState(top);
  StartRun();
  EXPECT_EQ(G().GroupColor(), 0xFFFFFEu);
  RandomSetState(Back(top, 1));
  EXPECT_EQ(StartRun().RunSingleColor, 0xFFFFFEu);
  // Random per Node on an empty store: three draws for the place, then the colour.
  RandomSetState(Back(top, 3));
  ASSERT_TRUE(G().PlaceNextNode());
  EXPECT_EQ(G().Nodes()[1].Color, 0xFFFFFEu);
}

// The saver seeds with the time of day in 100 ns steps: every start's first
// structure must get a colour of its own. The seeds are fixed, so the test
// is deterministic; its bounds are ones that a sound generator meets with
// overwhelming probability (each more than seven standard deviations away).
TEST(RandomSeeding, FirstColoursOfStartsAcrossADayAreSpreadAndUnrelated) {
  constexpr std::uint64_t Midnight = 134'000'000'000'000'000ULL;  // a day in late 2025, as FILETIME
  constexpr std::uint64_t Second = 10'000'000, Minute = 60 * Second;
  auto firstColour = [](std::uint64_t seed) {
    RandomSeed(seed);
    return static_cast<std::uint32_t>(RandomInt(0xFFFFFF));  // the run's first draw: GroupColor
  };
  // One start a minute for a day: the top four bits of the first colour
  // fall into each of their 16 values about 90 times.
  int buckets[16] = {};
  for (std::uint64_t m = 0; m < 24 * 60; ++m) ++buckets[firstColour(Midnight + m * Minute) >> 20];
  for (int b = 0; b < 16; ++b) EXPECT_GE(buckets[b], 22) << "top bits " << b;
  // Starts one second apart: on average half of the 24 bits differ.
  long differing = 0;
  constexpr int Pairs = 1000;
  for (int i = 0; i < Pairs; ++i) {
    const std::uint64_t t = Midnight + static_cast<std::uint64_t>(i) * 97 * Second;
    std::uint32_t x = firstColour(t) ^ firstColour(t + Second);
    for (; x != 0; x &= x - 1) ++differing;
  }
  EXPECT_GT(differing, 10L * Pairs);
  EXPECT_LT(differing, 14L * Pairs);
}

// Seeding is a function of the seed alone, and setting the state back
// replays the stream exactly.
TEST(RandomSeeding, SameSeedSameStreamAndStateReplays) {
  RandomSeed(123456789);
  const std::uint64_t seeded = RandomState();
  const double a = RandomReal();
  const std::uint64_t mid = RandomState();
  const std::int32_t b = RandomInt(1000);
  RandomSeed(987654321);
  RandomSeed(123456789);
  EXPECT_EQ(RandomState(), seeded);
  EXPECT_EQ(RandomReal(), a);
  RandomSetState(mid);
  EXPECT_EQ(RandomInt(1000), b);
  RandomSetState(RandomInitialState);
  EXPECT_EQ(RandomState(), RandomInitialState);
}

std::vector<TNode> GrowAll(TRunValues& run) {
  run = StartRun();
  std::vector<TNode> nodes;
  while (G().NodeCount() < run.TargetCount && G().PlaceNextNode()) nodes.push_back(G().Newest());
  return nodes;
}

int Row(double y, int yCount) { return static_cast<int>(std::lround((y + yCount / 2) / RowSpacing)); }

// The 6-sided prism at XCount 7: 6 places in odd rows, 4 in even rows, 74
// per layer of 15 rows, fewer than the run's TargetCount of 75 per layer;
// the run ends by a failed call with every place filled once. At XCount
// 15 every row offers 10 places. No node ever sits in a left-out column.
TEST(SixSidedPrism, PlacesPerRowAndLayer) {
  struct Case {
    int x, placesOdd, placesEven, target;
  } cases[] = {{7, 6, 4, 75 * 3}, {15, 10, 10, 150 * 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Configure({grid::SixSidedPrism, c.x, 15, 3}, colors::SinglePersistent, false);
    RandomSeed(3);
    TRunValues run{};
    const std::vector<TNode> nodes = GrowAll(run);
    const int perLayer = 8 * c.placesEven + 7 * c.placesOdd;
    EXPECT_EQ(run.TargetCount, c.target);
    EXPECT_EQ(static_cast<int>(nodes.size()), std::min(perLayer * 3, run.TargetCount));
    std::set<std::tuple<double, double, double>> places;
    std::vector<int> perRow(15);
    for (const TNode& n : nodes) {
      places.insert({n.X, n.Y, n.Z});
      const int row = Row(n.Y, 15);
      ASSERT_NEAR(n.Y, row * RowSpacing - 7, 1e-12);
      const int a = static_cast<int>(std::floor(n.X));
      if (row % 2 != 0) {
        EXPECT_EQ(n.X, a);
        EXPECT_NE((a + 1000) % 3, 0);
      } else {
        EXPECT_EQ(n.X, a + 0.5);
        EXPECT_NE((a + 1000) % 3, 1);
      }
      if (n.Z == 0) ++perRow[row];
    }
    EXPECT_EQ(places.size(), nodes.size());
    for (int row = 0; row < 15; ++row) EXPECT_EQ(perRow[row], row % 2 ? c.placesOdd : c.placesEven) << row;
  }
}

// The 3-sided prism at YCount 15: rows at y = -7 + row * 0.866, odd rows
// half a unit over; at most 8 links per node, all to places 0.99998 or 1
// away.
TEST(ThreeSidedPrism, RowsAndLinks) {
  Configure({grid::ThreeSidedPrism, 6, 15, 4}, colors::SinglePersistent, false);
  RandomSeed(11);
  const TRunValues run = StartRun();
  std::size_t most = 0;
  while (G().NodeCount() < run.TargetCount && G().PlaceNextNode()) {
    const TNode& n = G().Newest();
    const int row = Row(n.Y, 15);
    EXPECT_EQ(n.Y, row * RowSpacing - 7);
    EXPECT_EQ(n.X - std::floor(n.X), row % 2 ? 0.5 : 0.0);
    most = std::max(most, G().Neighbours().size());
    for (auto k : G().Neighbours()) EXPECT_NEAR(Distance(n, G().Nodes()[k]), 1.0, 3e-5);
  }
  EXPECT_EQ(G().NodeCount(), run.TargetCount);
  EXPECT_EQ(most, 8u);
}

// The modes that give a whole structure one colour, over structures grown
// one after another in one store as the saver grows them: "Single
// Persistent" is the setting's colour in every structure; "Single Random"
// and "Random per Group" (groups not separated) a colour drawn anew for each
// structure, the run's own.
constexpr ColorRef SettingsColour = 0x00123456;

TEST(StructureColours, EveryNodeHasTheColourOfItsModeAndStructure) {
  struct Case {
    int mode;
    ColorRef (*expected)(const TRunValues& run, ColorRef groupColor);
    bool newForEachStructure;
  };
  const Case cases[] = {
      {colors::SinglePersistent, [](const TRunValues&, ColorRef) { return SettingsColour; }, false},
      {colors::SingleRandom, [](const TRunValues& run, ColorRef) { return run.RunSingleColor; }, true},
      {colors::RandomPerGroup, [](const TRunValues&, ColorRef group) { return group; }, true},
  };
  constexpr int Structures = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(ColorModes.Find(c.mode)->Label);
    Configure({grid::Cube, 5, 5, 5}, c.mode, false);
    Config.NodeColor = SettingsColour;
    RandomSeed(21);
    std::set<ColorRef> colours;
    for (int structure = 1; structure <= Structures; ++structure) {
      const TRunValues run = StartRun();
      const ColorRef colour = c.expected(run, G().GroupColor());
      while (G().NodeCount() < run.TargetCount && G().PlaceNextNode())
        ASSERT_EQ(G().Newest().Color, colour) << "structure " << structure << ", node " << G().NodeCount();
      EXPECT_EQ(G().NodeCount(), run.TargetCount);
      colours.insert(colour);
    }
    EXPECT_EQ(colours.size(), c.newForEachStructure ? std::size_t{Structures} : 1u);
  }
}

// Random per Group: without separated groups one colour for the whole run;
// with them every node either starts a group (far from every earlier node,
// no links) or takes the colour of its nearest earlier node.
TEST(GroupColours, OneColourOrTheNearestNodesColour) {
  for (int grid : {grid::Cube, grid::Chaotic}) {
    SCOPED_TRACE(grid);
    Configure({grid, 20, 20, 20}, colors::RandomPerGroup, false);
    RandomSeed(9);
    StartRun();
    const ColorRef runColor = G().GroupColor();
    for (int i = 0; i < 300 && G().PlaceNextNode(); ++i) ASSERT_EQ(G().Newest().Color, runColor);

    Configure({grid, 20, 20, 20}, colors::RandomPerGroup, true);
    RandomSeed(9);
    const TRunValues run = StartRun();
    int groups = 0;
    const std::vector<TNode>& nodes = G().Nodes();
    for (int i = 0; i < 1500 && G().PlaceNextNode(); ++i) {
      const TNode& n = G().Newest();
      int nearest = 0;
      double best = 1000;
      for (int k = 1; k < G().NodeCount(); ++k)
        if (Distance(n, nodes[k]) < best) best = Distance(n, nodes[k]), nearest = k;
      if (nearest == 0 || best > run.Diagonal / 3) {
        EXPECT_TRUE(G().Neighbours().empty());
        ++groups;
      } else {
        ASSERT_EQ(n.Color, nodes[nearest].Color) << "node " << G().NodeCount();
      }
    }
    EXPECT_GT(groups, 1);
  }
}

// The chaotic grid by its rule: candidates are one real per axis, X then Y
// then Z, spread over [-(N - 1) / 2, (N - 1) / 2); the first whose nearest
// distance d to the earlier nodes lies strictly between 0.7 and 1.1 (any
// candidate, for the first node) is the node, linked to every earlier node
// at a distance strictly inside the same window. Without separated groups
// and with the single persistent colour no other number is drawn, so each
// call's stream can be replayed here and judged without the generator.
TEST(ChaoticGrid, EachNodeIsTheFirstCandidateInsideTheWindow) {
  const Box boxes[] = {{grid::Chaotic, 7, 7, 7}, {grid::Chaotic, 12, 4, 9}};
  for (const Box& box : boxes) {
    SCOPED_TRACE(RunCaseName({RunCase{box, colors::SinglePersistent, false}, 0}));
    Configure(box, colors::SinglePersistent, false);
    RandomSeed(box.x * 31 + box.z);
    const TRunValues run = StartRun();
    const auto axis = [](int count) { return RandomReal() * (count - 1) - (count - 1) / 2.0; };
    const std::vector<TNode>& nodes = G().Nodes();
    int nearLowerBound = 0;  // nodes whose nearest distance is in (0.7, 0.75]
    for (;;) {
      const int before = G().NodeCount();
      const std::uint64_t start = RandomState();
      const bool placed = G().PlaceNextNode();
      const std::uint64_t end = RandomState();

      RandomSetState(start);
      bool found = false;
      TPoint3D p{};
      double nearest = EmptyStoreDistance;
      for (int attempt = 1; attempt <= MaxAttempts + 1 && !found; ++attempt) {
        const double x = axis(box.x), y = axis(box.y), z = axis(box.z);
        if (attempt > MaxAttempts) break;  // the candidate past the limit is dropped untested
        p = Point3D(x, y, z);
        nearest = EmptyStoreDistance;
        for (int k = 1; k <= before; ++k) nearest = std::min(nearest, Distance(p, nodes[k]));
        found = before == 0 || (0.7 < nearest && nearest < 1.1);
      }
      ASSERT_EQ(RandomState(), end) << "call " << before + 1 << " drew another number of candidates";
      ASSERT_EQ(placed, found) << "call " << before + 1;
      if (!placed) break;
      const TNode& n = G().Newest();
      ASSERT_TRUE(n.X == p.X && n.Y == p.Y && n.Z == p.Z) << "node " << before + 1 << " is not the first candidate in the window";
      std::vector<std::int32_t> links;
      for (int k = 1; k <= before; ++k) {
        const double e = Distance(p, nodes[k]);
        if (0.7 < e && e < 1.1) links.push_back(k);
      }
      ASSERT_EQ(G().Neighbours(), links) << "node " << before + 1;
      if (nearest <= 0.75) ++nearLowerBound;
      if (G().NodeCount() >= run.TargetCount) break;
    }
    // The runs reach into the store sizes where the index judges, and place
    // nodes close to the window's lower bound.
    EXPECT_GT(G().NodeCount(), 100);
    EXPECT_GT(nearLowerBound, 0);
  }
}

// Links are forced to wires only when neither nodes nor links would show.
TEST(BeginRunKinds, LinksBecomeWiresOnlyWhenBothAreNone) {
  struct Case {
    int nodesSetting, linksSetting, runNodes, runLinks;
  };
  const Case cases[] = {
      {nodes::None, links::None, nodes::None, links::Wire},
      {nodes::Sphere, links::None, nodes::Sphere, links::None},
      {nodes::None, links::Cylinder, nodes::None, links::Cylinder},
      {nodes::DualCone, links::Wire, nodes::DualCone, links::Wire},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "nodes " << c.nodesSetting << " links " << c.linksSetting);
    Configure({grid::Cube, 5, 5, 5}, colors::SinglePersistent, false);
    Config.NodesType = static_cast<std::uint8_t>(c.nodesSetting);
    Config.LinksType = static_cast<std::uint8_t>(c.linksSetting);
    RandomSeed(4);
    const TRunValues run = StartRun();
    EXPECT_EQ(int{run.RunNodesType}, c.runNodes);
    EXPECT_EQ(int{run.RunLinksType}, c.runLinks);
  }
}

}  // namespace
}  // namespace quindle
