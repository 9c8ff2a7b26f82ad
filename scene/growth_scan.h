// The growth generator without its spatial index: every nearest-node and
// link search is a plain scan of the whole store, step for step as the
// generator's rules are written. Slow (a 30 x 30 x 30 cube-grid run takes
// seconds); kept as the reference that the indexed generator must match,
// node for node and draw for draw. Built for the tests and the benchmarks
// only (library q3d_growth_scan), never into the saver. No windows.h.
#pragma once

#include "scene/growth.h"

namespace quindle {

// NearestDistance by a scan of Nodes[1..NodeCount], stopping at distance 0.
double NearestDistanceByScan(const TPoint3D& p);

// PlaceNextNode by plain scans: the same contract, state and random draws.
bool PlaceNextNodeByScan();

}  // namespace quindle
