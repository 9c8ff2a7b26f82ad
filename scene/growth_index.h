// A spatial index over the node store, for the growth generator: a fixed
// grid of unit cells (with blocks of 4 x 4 x 4 cells above it) covering
// every place that the bounded settings can produce. It answers the
// generator's distance questions from the cells near a point instead of a
// scan of the whole store, with the very same Distance values, so every
// comparison comes out as the plain scan's would.
//
// The index follows NodeCount: before each use, Sync() adds the entries
// above the count it holds; a NodeCount below that count (the build cycle
// sets it to 0 at the start of every run) or a changed last entry means a
// new run, and the index is rebuilt from the store. Entries at or below the
// held count must not be rewritten in place otherwise.
//
// When the index cannot answer exactly (a small store, where a scan is
// cheaper; a point or a node outside the covered box)
// the caller scans (see Ready and Covers). No windows.h.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/growth.h"

namespace quindle::growth_index {

// Brings the index up to Nodes[1..NodeCount].
void Sync();

// True when the index holds the whole store (after Sync) and the store is
// large enough for the index to pay.
bool Ready();

// True when p lies in the covered box. The queries below require Ready()
// and Covers(p); they then answer exactly.
bool Covers(const TPoint3D& p);

struct Nearest {
  double distance;      // as Distance() computes it; 1000 when none is nearer
  std::int32_t index;   // lowest index among equally near nodes; 0 = none
};

// The nearest node to p, as NearestDistance's scan finds it.
Nearest FindNearest(const TPoint3D& p);

// The smallest distance from p among a set of nodes that holds every node
// within radius of p (nodes farther away may or may not count; +infinity
// when none was seen). Stops at the first node at distance <= stopAt, so a
// result <= stopAt only says that some node lies that near.
double MinWithin(const TPoint3D& p, double radius, double stopAt);

// True when some node lies at distance <= radius from p.
bool AnyWithin(const TPoint3D& p, double radius);

// Appends to out (unordered) the indices of a set of nodes that holds every
// node at distance <= radius from p; the caller tests each distance itself.
void NodesNear(const TPoint3D& p, double radius, std::vector<std::int32_t>& out);

// Forgets everything (the next Sync rebuilds); for tests and ResetGrowth.
void Clear();

}  // namespace quindle::growth_index
