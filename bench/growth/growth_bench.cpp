// How long the growth generator holds the program's only thread, with its
// spatial index (PlaceNextNode) and with the plain scans of its reference
// (TGrowthScan::PlaceNextNode), at the largest box, 30 x 30 x 30:
//   BM_CubeRun/indexed|scan   one whole cube-grid run, as the build cycle
//                             grows it (BeginRun, then calls until the
//                             target or a failed call);
//   BM_WorstCall/<grid>/...   one whole run of each grid type, timing every
//                             call; counter worst_ms is the longest single
//                             call (worst_call its number), calls the number
//                             of calls.
// Default settings otherwise (separated groups on, Random per Group), and
// the random source's fixed initial state, so every run is the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "scene/growth.h"
#include "scene/random.h"
#include "scene/run.h"
#include "scene/scene_settings.h"
#include "settings/config_record.h"
#include "tests/support/growth_scan/growth_scan.h"

namespace quindle {
namespace {

using PlaceFn = bool (*)(TGrowth&);
bool PlaceNextNode(TGrowth& g) { return g.PlaceNextNode(); }
constexpr PlaceFn PlaceNextNodeByScan = &TGrowthScan::PlaceNextNode;

TGrowth& Growth() {
  static TGrowth growth;
  return growth;
}

// A run of the largest box, from the random source's fixed initial state;
// returns its target count.
int Prepare(int gridType) {
  ResetConfiguration();
  Config.XCount = Config.YCount = Config.ZCount = 30;
  Config.GridType = static_cast<std::uint8_t>(gridType);
  RandomSetState(RandomInitialState);
  return BeginRun(Growth(), Bounded(Config)).TargetCount;
}

void BM_CubeRun(benchmark::State& state, PlaceFn place) {
  int nodes = 0;
  TGrowth& g = Growth();
  for (auto _ : state) {
    const int target = Prepare(grid::Cube);
    while (g.NodeCount() < target && place(g)) {
    }
    nodes = g.NodeCount();
  }
  state.counters["nodes"] = nodes;
}

void BM_WorstCall(benchmark::State& state, int gridType, PlaceFn place) {
  // Every iteration grows the same run, so call i is the same work each
  // time: its least time over the iterations leaves out the moments when
  // the machine was busy with something else.
  std::vector<double> least;
  TGrowth& g = Growth();
  for (auto _ : state) {
    const int target = Prepare(gridType);
    for (std::size_t call = 0;; ++call) {
      const auto start = std::chrono::steady_clock::now();
      const bool placed = place(g);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      if (call == least.size()) least.push_back(took.count());
      else least[call] = std::min(least[call], took.count());
      if (!placed || g.NodeCount() >= target) break;
    }
  }
  const auto worst = std::max_element(least.begin(), least.end());
  state.counters["worst_ms"] = *worst;
  state.counters["worst_call"] = static_cast<double>(worst - least.begin() + 1);
  state.counters["calls"] = static_cast<double>(least.size());
  state.counters["nodes"] = g.NodeCount();
}

BENCHMARK_CAPTURE(BM_CubeRun, indexed, PlaceNextNode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CubeRun, scan, PlaceNextNodeByScan)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_CAPTURE(BM_WorstCall, prism3/indexed, grid::ThreeSidedPrism, PlaceNextNode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorstCall, cube/indexed, grid::Cube, PlaceNextNode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorstCall, prism6/indexed, grid::SixSidedPrism, PlaceNextNode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorstCall, chaotic/indexed, grid::Chaotic, PlaceNextNode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorstCall, prism3/scan, grid::ThreeSidedPrism, PlaceNextNodeByScan)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WorstCall, cube/scan, grid::Cube, PlaceNextNodeByScan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WorstCall, prism6/scan, grid::SixSidedPrism, PlaceNextNodeByScan)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WorstCall, chaotic/scan, grid::Chaotic, PlaceNextNodeByScan)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quindle

BENCHMARK_MAIN();
