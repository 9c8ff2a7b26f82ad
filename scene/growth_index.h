// A spatial index over the generator's node store: a fixed grid of unit
// cells (with blocks of 4 x 4 x 4 cells above it) covering every place that
// the bounded settings can produce. It answers the generator's distance
// questions from the cells near a point instead of a scan of the whole
// store, with the very same Distance values, so every comparison comes out
// as the plain scan's would.
//
// It also keeps a map of the run's grid places that hold a node, one bit a
// place, which answers "is this candidate on an occupied place" from a few
// kilobytes instead of the store.
//
// The generator (TGrowth) alone feeds it: Add for every node it stores,
// Forget at the start of every run, so it always holds exactly the store's
// Nodes[1..NodeCount] and never anything of an earlier run. When it cannot
// answer exactly (a small store, where a scan is cheaper; a point or a node
// outside the covered box) the caller scans (see Ready and Covers).
// Internal to scene/growth*.cpp; no windows.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/growth.h"
#include "scene/kinds.h"

namespace quindle {

class TGrowthIndex {
 public:
  // nodes: the store, MaxNodes + 1 entries, indexed from 1; it outlives the index.
  explicit TGrowthIndex(const TNode* nodes);
  ~TGrowthIndex();

  // The grid the place map is for: a run's grid type and counts.
  struct Frame {
    TPlaceLayout places;
    int x, y, z;
  };

  // Forgets every node and place it holds: the start of a run on frame's
  // grid (or, with no frame, of the program).
  void Forget(const Frame& frame);
  // Takes in Nodes[k], which must be the entry after the last one held.
  void Add(std::int32_t k);

  // True when the store is large enough for the index to pay and every
  // held node lies in the covered box.
  bool Ready() const;

  // True when p lies in the covered box. The queries below require Ready()
  // and Covers(p); they then answer exactly.
  static bool Covers(const TPoint3D& p);

  struct Nearest {
    double distance;      // as Distance() computes it; EmptyStoreDistance when none is nearer
    std::int32_t index;   // lowest index among equally near nodes; 0 = none
  };

  // The nearest node to p, as NearestDistance's scan finds it.
  Nearest FindNearest(const TPoint3D& p) const;

  // The smallest distance from p among a set of nodes that holds every node
  // within radius of p (nodes farther away may or may not count; +infinity
  // when none was seen). Stops at the first node at distance <= stopAt, so a
  // result <= stopAt only says that some node lies that near.
  double MinWithin(const TPoint3D& p, double radius, double stopAt) const;

  // True when some node lies at distance <= radius from p.
  bool AnyWithin(const TPoint3D& p, double radius);

  // Appends to out (unordered) the indices of a set of nodes that holds every
  // node at distance <= radius from p; the caller tests each distance itself.
  void NodesNear(const TPoint3D& p, double radius, std::vector<std::int32_t>& out) const;

  // True when a held node lies exactly on p's place of the frame's grid
  // (false proves nothing: p may be on no place, or the grid has none).
  bool Occupied(const TPoint3D& p) const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace quindle
