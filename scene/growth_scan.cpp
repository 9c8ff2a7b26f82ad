// The growth generator without its spatial index: every nearest-node and
// link search is a plain scan of the whole store, step for step as the
// generator's rules are written. Slow (a 30 x 30 x 30 cube-grid run takes
// seconds); kept as the reference that the indexed generator must match,
// node for node and draw for draw. Built for the tests and the benchmarks
// only (library q3d_growth_scan), never into the saver. No windows.h.
#include "scene/growth.h"
#include "scene/kinds.h"

namespace quindle {

bool TGrowth::PlaceNextNodeByScan() {
  const TGridType& rule = *grid_;
  neighbours_.clear();
  ResetAttempts();
  if (nodeCount_ >= MaxNodes) return false;  // no entry left to write
  TPoint3D p;
  for (;;) {
    p = rule.Candidate(run_.Settings);
    const double d = NearestDistanceByScan(p);
    if (StartsNewGroup(d)) break;
    if (AttemptLimitReached()) return false;
    if (d == EmptyStoreDistance) break;
    if (rule.Accepts(d)) break;
  }
  for (int k = 1; k <= nodeCount_; ++k)
    if (rule.Links(Distance(p, nodes_[k]))) neighbours_.push_back(k);
  StoreNode(p);
  return true;
}

}  // namespace quindle
