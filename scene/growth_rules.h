// The rules that the growth generator and its plain-scan reference share:
// candidate places of each grid type, acceptance windows, link rules and
// node colours. Internal to scene/growth*.cpp; no windows.h.
#pragma once

#include <cmath>
#include <cstdint>

#include "scene/growth.h"
#include "settings/config_record.h"

namespace quindle::growth_rules {

// Distance() itself, for the inner loops of the index. One formula in
// plain double arithmetic (SSE2 on every target; see scene/CMakeLists.txt),
// so every copy of it gives the same bits for the same points.
inline double DistanceOf(const TPoint3D& a, const TPoint3D& b) {
  const double dx = a.X - b.X, dy = a.Y - b.Y, dz = a.Z - b.Z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Nearest distance returned for an empty store.
inline constexpr double EmptyStoreDistance = 1000.0;
// RandomInt(AnyColor) is a random colour: 0 to 0xFFFFFE, never pure white.
inline constexpr std::int32_t AnyColor = 0xFFFFFF;
// A candidate farther than Diagonal / GroupDistanceDivisor from every node
// may start a new group, with this chance.
inline constexpr double GroupDistanceDivisor = 3.0;
inline constexpr double NewGroupChance = 0.2;

// Acceptance window and link rule of one grid type, in grid units. A
// candidate is accepted when Low < d < High for its nearest distance d; an
// earlier node at distance e is linked when Low < e < High, or, with
// ExactLink, when e == 1.0 exactly (cube places lie on whole units).
struct GridRule {
  double Low, High;
  bool ExactLink;
  bool Accepts(double d) const { return Low < d && d < High; }
  bool Links(double e) const { return ExactLink ? e == 1.0 : Low < e && e < High; }
};

// The plain scan of the store: the nearest of Nodes[1..NodeCount] to p,
// EmptyStoreDistance for an empty store; sets NearestIndex to the first
// node at the least distance and stops at a node on p itself.
double ScanNearest(const TPoint3D& p);

// Rule of RunGridType 0..3 (anything larger is treated as the cube grid,
// as Candidate does).
const GridRule& RuleOf(int gridType);

// One random place of the grid type, drawing from the shared random source
// in the generator's fixed order.
TPoint3D Candidate(const TSceneSettings& s, int gridType);

// The colour a new node gets under the colour mode (draws one random colour
// under "Random per Node").
ColorRef NewNodeColor(const TSceneSettings& s);

// The rule of StartsNewGroup with the setting already read.
bool StartsNewGroupWith(double d, bool separateGroups);

// Sets the attempt counter of AttemptLimitReached back to 0 (the start of
// every PlaceNextNode call).
void ResetAttempts();

// Appends p as Nodes[NodeCount + 1] with the colour of the colour mode.
void StoreNode(const TPoint3D& p, const TSceneSettings& s);

}  // namespace quindle::growth_rules
