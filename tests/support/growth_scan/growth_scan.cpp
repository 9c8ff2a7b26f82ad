#include "tests/support/growth_scan/growth_scan.h"

#include "scene/kinds.h"
#include "scene/random.h"

namespace quindle {

double TGrowthScan::NearestDistance(TGrowth& g, const TPoint3D& p) {
  double best = EmptyStoreDistance;
  for (int k = 1; k <= g.nodeCount_; ++k) {
    const double e = Distance(p, g.nodes_[k]);
    if (e < best) {
      best = e;
      g.nearestIndex_ = k;
    }
    if (best == 0.0) break;  // nothing can be nearer, nor win the tie
  }
  return best;
}

bool TGrowthScan::PlaceNextNode(TGrowth& g) {
  const TGridGrowth& rule = *g.grid_;
  const TSceneSettings& s = g.run_.Settings;
  g.neighbours_.clear();
  if (g.nodeCount_ >= MaxNodes) return false;  // no entry left to write
  TPoint3D p;
  for (int attempts = 0;;) {
    p = rule.Candidate(s);
    const double d = NearestDistance(g, p);
    // Separated groups: the nearest node's colour first; a far candidate
    // starts a new group with a chance, untested and uncounted.
    if (s.SeparateGroups) {
      if (g.nearestIndex_ != 0) g.groupColor_ = g.nodes_[g.nearestIndex_].Color;
      if (d > g.run_.Diagonal / GroupDistanceDivisor && RandomReal() < NewGroupChance) {
        g.groupColor_ = RandomColor();
        break;
      }
    }
    if (++attempts > MaxAttempts) return false;  // the one past the limit is dropped untested
    if (d == EmptyStoreDistance || rule.Accepts(d)) break;
  }
  for (int k = 1; k <= g.nodeCount_; ++k)
    if (rule.Links(Distance(p, g.nodes_[k]))) g.neighbours_.push_back(k);
  g.StoreNode(p);
  return true;
}

}  // namespace quindle
