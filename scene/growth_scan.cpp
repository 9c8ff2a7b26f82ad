#include "scene/growth_scan.h"

#include "scene/growth_rules.h"
#include "scene/run_values.h"

namespace quindle {

double NearestDistanceByScan(const TPoint3D& p) { return growth_rules::ScanNearest(p); }

bool PlaceNextNodeByScan() {
  const TSceneSettings s = Settings();
  const growth_rules::GridRule& rule = growth_rules::RuleOf(RunGridType);
  Neighbours.clear();
  growth_rules::ResetAttempts();
  if (NodeCount >= MaxNodes) return false;  // no entry left to write
  TPoint3D p;
  for (;;) {
    p = growth_rules::Candidate(s, RunGridType);
    const double d = NearestDistanceByScan(p);
    if (StartsNewGroup(d)) break;
    if (AttemptLimitReached()) return false;
    if (d == growth_rules::EmptyStoreDistance) break;
    if (rule.Accepts(d)) break;
  }
  for (int k = 1; k <= NodeCount; ++k)
    if (rule.Links(Distance(p, Nodes[k]))) Neighbours.push_back(k);
  growth_rules::StoreNode(p, s);
  return true;
}

}  // namespace quindle
