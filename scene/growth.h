// The growth generator: where the structure's next node goes, its colour,
// and which earlier nodes it is linked to. Plain logic over the node store,
// the bounded settings (Settings()), the per-run values and the shared random
// source; it draws nothing and needs no window. No windows.h.
//
// Coordinates are grid units: neighbouring places of the regular grids lie
// 1 apart (0.99998 between neighbouring prism rows). The origin lies near the
// middle of the XCount x YCount x ZCount box.
//
// This file owns the node store, Neighbours and NearestIndex.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "settings/config_record.h"

namespace quindle {

struct TPoint3D {
  double X, Y, Z;
};

struct TNode : TPoint3D {
  ColorRef Color;
};

// 30 x 30 x 30, the largest box the bounded settings allow.
inline constexpr int MaxNodes = 27000;
// Candidates one PlaceNextNode call may test before it gives up.
inline constexpr int MaxAttempts = 25000;
// Distance between prism rows in y (not sqrt(3)/2: kept for the same pictures).
inline constexpr double RowSpacing = 0.866;

// The node store, indexed from 1: Nodes[k] is the k-th node of the current
// run for 1 <= k <= NodeCount; Nodes[0] and entries above NodeCount are never
// read. The build cycle starts every run with StartGrowth.
extern std::array<TNode, MaxNodes + 1> Nodes;
extern std::uint16_t NodeCount;

// After a successful PlaceNextNode: the 1-based indices of the earlier nodes
// the newest node is linked to, ascending. Empty after a failed call.
extern std::vector<std::int32_t> Neighbours;

// The 1-based index of the nearest node found by the last NearestDistance
// that found any node (lowest index among equally near ones); 0 = none yet.
extern std::int32_t NearestIndex;

TPoint3D Point3D(double x, double y, double z);
double Distance(const TPoint3D& a, const TPoint3D& b);

// Distance from p to the nearest stored node, 1000 when the store is empty.
// Sets NearestIndex when it finds a node.
double NearestDistance(const TPoint3D& p);

// The separated-groups rule for a candidate whose nearest distance is d;
// may change GroupColor. Draws a random real only for far candidates.
bool StartsNewGroup(double d);

// Counts one more candidate of the current PlaceNextNode call; true once the
// count exceeds MaxAttempts.
bool AttemptLimitReached();

// Places one node: true when Nodes[NodeCount] is new and Neighbours lists its
// links; false when no place was found within MaxAttempts candidates (then
// nothing is stored and Neighbours is empty). A full store (NodeCount ==
// MaxNodes; the build cycle's TargetCount never lets it fill) also gives
// false at once, without drawing a random number, instead of writing past
// the end of Nodes.
bool PlaceNextNode();

// The start of a run: NodeCount and NearestIndex to 0, and the index
// forgets the earlier run (nothing it holds may answer for the new one).
void StartGrowth();

// Empties the store, Neighbours and NearestIndex; for tests and tools.
void ResetGrowth();

}  // namespace quindle
