// A spatial index over the node store, for the growth generator: a fixed
// grid of unit cells (with blocks of 4 x 4 x 4 cells above it) covering
// every place that the bounded settings can produce. It answers the
// generator's distance questions from the cells near a point instead of a
// scan of the whole store, with the very same Distance values, so every
// comparison comes out as the plain scan's would.
//
// It also keeps a map of the run's grid places that hold a node, one bit a
// place, which answers "is this candidate on an occupied place" from a few
// kilobytes instead of the store.
//
// The index follows NodeCount: before each use, Sync() adds the entries
// above the count it holds. Everything it holds, cells and places, is
// forgotten through one path (Clear): at the start of every run, and when
// Sync finds a store that is not the one it holds (a NodeCount below the
// held count, or a changed last entry: a store written by hand). Entries at
// or below the held count must not be rewritten in place otherwise.
//
// When the index cannot answer exactly (a small store, where a scan is
// cheaper; a point or a node outside the covered box)
// the caller scans (see Ready and Covers). No windows.h.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/growth.h"

namespace quindle::growth_index {

// The grid the place map is for: a run's grid type (0..3) and counts.
struct Frame {
  int grid, x, y, z;
};

// Brings the index up to Nodes[1..NodeCount].
void Sync();
// The same for a run on frame's grid; a frame other than the one held
// starts the index afresh.
void Sync(const Frame& frame);

// True when a held node lies exactly on p's place of the frame's grid
// (false proves nothing: p may be on no place, or the grid has none).
bool Occupied(const TPoint3D& p);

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

// Forgets every node and place it holds (the next Sync takes the store in
// again): the start of every run, and ResetGrowth.
void Clear();

}  // namespace quindle::growth_index
