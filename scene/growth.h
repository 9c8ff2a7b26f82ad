// The growth generator: where the structure's next node goes, its colour,
// and which earlier nodes it is linked to. Plain logic over its own node
// store, the settings and run values it is handed at the start of a run,
// and the shared random source; it draws nothing and needs no window. No
// windows.h.
//
// Coordinates are grid units: neighbouring places of the regular grids lie
// 1 apart (0.99998 between neighbouring prism rows). The origin lies near the
// middle of the XCount x YCount x ZCount box.
//
// TGrowth owns, and alone writes, everything the generator keeps: the node
// store with its count, Neighbours, NearestIndex, the current GroupColor,
// and the spatial index with its map of occupied places. Everyone else reads them through it.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/scene_settings.h"

namespace quindle {

struct TPoint3D {
  double X, Y, Z;
};

struct TNode : TPoint3D {
  ColorRef Color;
};

struct TGridGrowth;
struct TNodeColoring;
class TGrowthIndex;

// 30 x 30 x 30, the largest box the bounded settings allow.
inline constexpr int MaxNodes = 27000;
// Candidates one PlaceNextNode call may test before it gives up.
inline constexpr int MaxAttempts = 25000;
// Distance between prism rows in y (not sqrt(3)/2: kept for the same pictures).
inline constexpr double RowSpacing = 0.866;
// Nearest distance returned for an empty store.
inline constexpr double EmptyStoreDistance = 1000.0;
// A candidate farther than Diagonal / GroupDistanceDivisor from every node
// may start a new group, with this chance.
inline constexpr double GroupDistanceDivisor = 3.0;
inline constexpr double NewGroupChance = 0.2;

TPoint3D Point3D(double x, double y, double z);
// In plain double arithmetic (SSE2 on every target; see scene/CMakeLists.txt),
// so that every caller gets the same bits for the same points.
inline double Distance(const TPoint3D& a, const TPoint3D& b);

// What a run hands the generator at its start.
struct TGrowthRun {
  TSceneSettings Settings;    // the counts, colour mode and colour, separated groups
  int GridType;               // a code of GridTypes: the run's resolved RunGridType
  double Diagonal;            // sqrt(X^2 + Y^2 + Z^2) of the counts, grid units
  ColorRef GroupColor;        // the first group's colour under "Random per Group"
  ColorRef RunSingleColor;    // every node's colour under "Single Random"
};

class TGrowth {
 public:
  TGrowth();
  ~TGrowth();
  TGrowth(const TGrowth&) = delete;
  TGrowth& operator=(const TGrowth&) = delete;

  // The start of a run: an empty store (NodeCount 0, NearestIndex 0), the
  // run's values taken, and the index made to forget the earlier run, so
  // that nothing of it may answer for the new one.
  void StartRun(const TGrowthRun& run);

  // Places one node: true when Nodes()[NodeCount()] is new and Neighbours()
  // lists its links; false when no place was found within MaxAttempts
  // candidates (then nothing is stored and Neighbours() is empty). A full
  // store (NodeCount() == MaxNodes; a run's target never lets it fill) also
  // gives false at once, without drawing a random number.
  bool PlaceNextNode();

  // Distance from p to the nearest stored node, EmptyStoreDistance for an
  // empty store; sets NearestIndex when it finds a node (the lowest index
  // among equally near ones).
  double NearestDistance(const TPoint3D& p);

  // The node store, indexed from 1: Nodes()[k] is the k-th node of the
  // current run for 1 <= k <= NodeCount(); entry 0 and entries above
  // NodeCount() are never read.
  const std::vector<TNode>& Nodes() const { return nodes_; }
  std::uint16_t NodeCount() const { return nodeCount_; }
  const TNode& Newest() const { return nodes_[nodeCount_]; }
  // After a successful PlaceNextNode: the 1-based indices of the earlier
  // nodes the newest node is linked to, ascending. Empty after a failed call.
  const std::vector<std::int32_t>& Neighbours() const { return neighbours_; }
  // The index of the nearest node found by the last NearestDistance that
  // found any node; 0: none yet in this run.
  std::int32_t NearestIndex() const { return nearestIndex_; }
  ColorRef GroupColor() const { return groupColor_; }
  const TGrowthRun& Run() const { return run_; }

  // A store written by hand, for tests and tools: appends a node as the
  // next entry (the index takes it in as well), linked to the earlier nodes
  // links (its Neighbours); returns its index, or 0 when the store is full.
  std::int32_t AddNode(double x, double y, double z, ColorRef color, std::vector<std::int32_t> links = {});

  // Back to the state at program load: an empty store, no run.
  void Reset();

 private:
  // What one candidate comes to: stored as it is, stored as the first node
  // of a new group (under a new GroupColor), passed over for the next
  // candidate, or the end of a call that found no place.
  enum class TVerdict { Accept, NewGroup, Refuse, GiveUp };
  // Two ways to the same verdict, random draws and NearestIndex: from the
  // candidate's exact nearest distance, or from a few bounded questions to
  // the index (only where it covers the candidate and the group distance
  // lies beyond the window). pastLimit: the candidate is the one past
  // MaxAttempts, dropped without its window test.
  TVerdict JudgeExactly(const TPoint3D& p, bool pastLimit);
  TVerdict JudgeByIndex(const TPoint3D& p, bool pastLimit, double groupDistance);
  // NearestDistance by a scan of the whole store: where the index cannot
  // answer (a small store, a point or a node outside the covered box).
  double ScanNearest(const TPoint3D& p);
  // The separated-groups rule for a candidate whose nearest distance is d:
  // copies the nearest node's colour into GroupColor, and gives true when
  // the candidate starts a new group (whose colour PlaceNextNode draws next).
  // Draws a random real only for far candidates.
  bool StartsNewGroup(double d);
  void CollectLinks(const TPoint3D& p);
  void StoreNode(const TPoint3D& p);

  // The plain-scan reference of the tests and benchmarks
  // (tests/support/growth_scan/growth_scan.h), which works on this store.
  friend struct TGrowthScan;

  std::vector<TNode> nodes_;  // MaxNodes + 1 entries, allocated once
  std::uint16_t nodeCount_ = 0;
  std::vector<std::int32_t> neighbours_;
  std::int32_t nearestIndex_ = 0;
  ColorRef groupColor_ = 0;
  TGrowthRun run_{};
  const TGridGrowth* grid_ = nullptr;       // the row of run_.GridType
  const TNodeColoring* colorMode_ = nullptr; // the row of run_.Settings.ColorMode
  std::vector<std::int32_t> nearNodes_;  // scratch of the link search, kept to avoid reallocation
  std::unique_ptr<TGrowthIndex> index_;
};

inline double Distance(const TPoint3D& a, const TPoint3D& b) {
  const double dx = a.X - b.X, dy = a.Y - b.Y, dz = a.Z - b.Z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace quindle
