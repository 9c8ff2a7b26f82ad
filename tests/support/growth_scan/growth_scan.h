// The growth generator without its spatial index: every nearest-node and
// link search a plain scan of the whole store, step for step as the
// generator's rules are written. Slow (a 30 x 30 x 30 cube-grid run takes
// seconds); the reference that TGrowth::PlaceNextNode must match, node for
// node and draw for draw. For the tests, the benchmarks and the growth fuzz
// target only (library q3d_growth_scan), never built into the saver. No
// windows.h.
//
// It works on a TGrowth's own store and run, with the shared random source,
// so that a store grown by it and one grown by PlaceNextNode can be compared
// call by call through TGrowth's accessors.
#pragma once

#include "scene/growth.h"

namespace quindle {

struct TGrowthScan {
  // TGrowth::PlaceNextNode by the plain scans: the same contract, the same
  // draws, the same NearestIndex, GroupColor, node and Neighbours.
  static bool PlaceNextNode(TGrowth& growth);
  // TGrowth::NearestDistance by a plain scan of Nodes()[1..NodeCount()]
  // (ties to the lower index); sets the store's NearestIndex as it does.
  static double NearestDistance(TGrowth& growth, const TPoint3D& p);
};

}  // namespace quindle
