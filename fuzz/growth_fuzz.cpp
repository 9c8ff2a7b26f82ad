// A whole life of the growth generator from one input: the stored record,
// loaded and bounded as the program does, then a sequence of runs in one
// store, each grown twice from the same random stream, by the indexed
// generator (GrowNextNode, as the build cycle calls it) and by the plain
// scans it must match. After every call both must have left the same
// things behind: placed or not, the node, Neighbours, NearestIndex,
// GroupColor, the node's turn and the random state.
//
// Input: 336 bytes, the stored record (a shorter input is a stored value
// of the wrong size, which must leave the defaults); 8 bytes, the random
// state the first run starts from; then 3 bytes a run: how it ends
// (target, stop, restart or no place) and after how many nodes. Nodes per
// run and per input are capped, so that large boxes stay quick: a run on
// a 30 x 30 x 30 box grows its first few hundred nodes.
#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "scene/growth.h"
#include "scene/kinds.h"
#include "scene/random.h"
#include "scene/run.h"
#include "scene/scene_settings.h"
#include "tests/support/growth_scan/growth_scan.h"

namespace quindle::fuzz {
namespace {

constexpr int MaxRuns = 8;
constexpr int MaxNodesPerRun = 300;
constexpr int MaxNodesPerInput = 1200;

// How a run ends. A stop and a restart end the growth alike (the build
// cycle stops calling the generator after the node it drew); "no place"
// goes on past the target until a call finds no place.
enum class TEnd { Target, Stop, Restart, NoPlace };

struct TStep {
  bool placed;
  TNode node;
  std::uint16_t count;
  std::vector<std::int32_t> neighbours;
  std::int32_t nearest;
  ColorRef groupColor;
  TTurn turn;
  std::uint64_t randomState;
};

TStep StepOf(const TGrowth& g, bool placed, const TTurn& turn) {
  return {placed, placed ? g.Newest() : TNode{}, g.NodeCount(), g.Neighbours(), g.NearestIndex(),
          g.GroupColor(), turn, RandomState()};
}

bool Same(const TStep& a, const TStep& b) {
  return a.placed == b.placed && a.node.X == b.node.X && a.node.Y == b.node.Y && a.node.Z == b.node.Z &&
         a.node.Color == b.node.Color && a.count == b.count && a.neighbours == b.neighbours &&
         a.nearest == b.nearest && a.groupColor == b.groupColor && a.turn.Angle == b.turn.Angle &&
         a.turn.X == b.turn.X && a.turn.Y == b.turn.Y && a.turn.Z == b.turn.Z && a.randomState == b.randomState;
}

std::string Describe(const TStep& s) {
  std::ostringstream os;
  os.precision(17);
  os << (s.placed ? "placed" : "failed") << " count " << s.count << " (" << s.node.X << ", " << s.node.Y << ", "
     << s.node.Z << ") colour " << s.node.Color << " links";
  for (const std::int32_t k : s.neighbours) os << ' ' << k;
  os << " nearest " << s.nearest << " group " << s.groupColor << " turn " << s.turn.Angle << " random "
     << s.randomState;
  return os.str();
}

std::string Describe(const TSceneSettings& s, int run, int call) {
  std::ostringstream os;
  os << "run " << run << " call " << call << ": box " << s.XCount << "x" << s.YCount << "x" << s.ZCount << " grid "
     << s.GridType << " colour mode " << s.ColorMode << (s.SeparateGroups ? " groups" : "")
     << (s.RandomOrientation ? " turns" : "");
  return os.str();
}

bool SameRun(const TRunValues& a, const TRunValues& b) {
  return a.RunGridType == b.RunGridType && a.RunNodesType == b.RunNodesType && a.RunLinksType == b.RunLinksType &&
         a.RunSingleColor == b.RunSingleColor && a.TargetCount == b.TargetCount && a.Diagonal == b.Diagonal &&
         a.CameraTilt.Angle == b.CameraTilt.Angle && a.CameraTilt.X == b.CameraTilt.X &&
         a.CameraTilt.Y == b.CameraTilt.Y && a.CameraTilt.Z == b.CameraTilt.Z;
}

// What the scene may rely on, whatever the stored bytes held.
void CheckBounded(const TSceneSettings& s) {
  for (const int count : {s.XCount, s.YCount, s.ZCount})
    FUZZ_CHECK(count >= limits::CountMin && count <= limits::CountMax, "counts are bounded");
  FUZZ_CHECK(GridTypes.Known(s.GridType) && NodeShapes.Known(s.NodesType) && LinkKinds.Known(s.LinksType),
             "list codes are known");
  FUZZ_CHECK(ColorModes.Find(s.ColorMode) != nullptr, "the colour mode is a row");
  FUZZ_CHECK(s.DetailLevel >= limits::DetailMin && s.DetailLevel <= limits::DetailMax, "detail level is bounded");
  FUZZ_CHECK(s.FogDensity >= limits::FogDensityMin && s.FogDensity <= limits::FogDensityMax, "fog is bounded");
  FUZZ_CHECK(s.NodeSize >= 0.0 && s.NodeSize <= 1.0, "node size is finite, 0..1");
}

// What a call leaves, whichever way it was made: links to earlier nodes,
// ascending, each at a linking distance, no more of them than the grid's
// places around a place allow; no node on a place taken before.
class TRunChecks {
 public:
  explicit TRunChecks(int gridType) : grid_(*GridGrowth.Find(gridType)) {}

  void Check(const TGrowth& g, const TStep& s) {
    FUZZ_CHECK(s.nearest >= 0 && s.nearest <= s.count, "NearestIndex is a node of the run: " + Describe(s));
    if (!s.placed) {
      FUZZ_CHECK(s.neighbours.empty(), "a failed call leaves no links: " + Describe(s));
      return;
    }
    std::int32_t last = 0;
    for (const std::int32_t k : s.neighbours) {
      FUZZ_CHECK(k > last && k < s.count, "links are earlier nodes, ascending: " + Describe(s));
      FUZZ_CHECK(grid_.Links(Distance(s.node, g.Nodes()[static_cast<std::size_t>(k)])),
                 "a link is at a linking distance: " + Describe(s));
      last = k;
    }
    // 2 in the row, 2 in each neighbouring row, 2 in z; 6 faces; 1 + 2 + 2.
    const std::size_t most = grid_.Code == grid::ThreeSidedPrism ? 8
                             : grid_.Code == grid::Cube          ? 6
                             : grid_.Code == grid::SixSidedPrism ? 5
                                                                 : 1000;
    FUZZ_CHECK(s.neighbours.size() <= most, "no more links than neighbouring places: " + Describe(s));
    FUZZ_CHECK(places_.insert({s.node.X, s.node.Y, s.node.Z}).second, "a place holds one node: " + Describe(s));
  }

 private:
  const TGridGrowth& grid_;
  std::set<std::tuple<double, double, double>> places_;
};

}  // namespace
}  // namespace quindle::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quindle;
  using namespace quindle::fuzz;
  TBytes in(data, size);
  const std::vector<std::uint8_t> stored = in.Take(ConfigurationSize);
  const TConfiguration record = LoadStored(stored);
  if (stored.size() != ConfigurationSize) return 0;
  const TSceneSettings settings = Bounded(record);
  CheckBounded(settings);
  RandomSetState(in.U64());

  // Two stores as the program makes its one: fresh, so that nothing of an
  // earlier input is in them.
  auto indexed = std::make_unique<TGrowth>();
  auto scanned = std::make_unique<TGrowth>();
  int grown = 0;
  for (int run = 1; run <= MaxRuns && grown < MaxNodesPerInput; ++run) {
    if (run > 1 && in.Left() == 0) break;
    const TEnd end = static_cast<TEnd>(in.Byte() % 4);
    const int after = 1 + in.U16() % MaxNodesPerRun;

    const std::uint64_t start = RandomState();
    const TRunValues byIndex = BeginRun(*indexed, settings);
    const std::uint64_t begun = RandomState();
    RandomSetState(start);
    const TRunValues byScan = BeginRun(*scanned, settings);
    FUZZ_CHECK(SameRun(byIndex, byScan) && RandomState() == begun, Describe(settings, run, 0));
    FUZZ_CHECK(byIndex.TargetCount >= 1 && byIndex.TargetCount <= MaxNodes, "the target fits the store");
    FUZZ_CHECK(GridTypes.Find(byIndex.RunGridType) && NodeShapes.Find(byIndex.RunNodesType) &&
                   LinkKinds.Find(byIndex.RunLinksType),
               "a run's kinds are rows, Random resolved");
    FUZZ_CHECK(byIndex.RunNodesType != nodes::None || byIndex.RunLinksType != links::None,
               "a run shows nodes or links");
    const int columns = byIndex.RunGridType == grid::SixSidedPrism ? settings.XCount - settings.XCount / 3
                                                                    : settings.XCount;
    FUZZ_CHECK(byIndex.TargetCount == columns * settings.YCount * settings.ZCount, "the target is the grid's");
    TRunChecks checks(byIndex.RunGridType);

    int limit = MaxNodesPerRun;
    if (end == TEnd::Stop || end == TEnd::Restart) limit = after;
    if (limit > MaxNodesPerInput - grown) limit = MaxNodesPerInput - grown;
    for (int call = 1;; ++call) {
      const std::uint64_t before = RandomState();
      TTurn turnByIndex{}, turnByScan{};
      const bool placedByIndex = GrowNextNode(*indexed, settings, turnByIndex);
      const TStep a = StepOf(*indexed, placedByIndex, turnByIndex);
      RandomSetState(before);
      const bool placedByScan = TGrowthScan::PlaceNextNode(*scanned);
      if (placedByScan && settings.RandomOrientation) turnByScan = DrawNodeTurn();
      const TStep b = StepOf(*scanned, placedByScan, turnByScan);
      FUZZ_CHECK(Same(a, b), Describe(settings, run, call) + "\n  indexed: " + Describe(a) +
                                 "\n  scanned: " + Describe(b));
      checks.Check(*indexed, a);
      if (!a.placed) break;
      ++grown;
      const int count = indexed->NodeCount();
      if (end != TEnd::NoPlace && count >= byIndex.TargetCount) break;
      if (count >= limit || count >= MaxNodes) break;
    }
  }
  return 0;
}
