#include "scene/growth.h"

#include <algorithm>
#include <cmath>

#include "scene/growth_index.h"
#include "scene/growth_rules.h"
#include "scene/random.h"
#include "scene/run_values.h"

namespace quindle {

std::array<TNode, MaxNodes + 1> Nodes{};
std::uint16_t NodeCount = 0;
std::vector<std::int32_t> Neighbours;
std::int32_t NearestIndex = 0;

namespace {

std::int32_t AttemptCount = 0;  // candidates of the current PlaceNextNode call
std::vector<std::int32_t> NearNodes;  // scratch for the link search, kept to avoid reallocation

// Indexed from RunGridType. All bounds are strict.
constexpr growth_rules::GridRule GridRules[] = {
    {0.1, 1.1, false},  // "3-sided prism"
    {0.0, 1.1, true},   // "4-sided prism (cube)": d = 0 is an occupied place
    {0.1, 1.1, false},  // "6-sided prism"
    {0.7, 1.1, false},  // "chaotic"
};

using growth_rules::AnyColor;
using growth_rules::EmptyStoreDistance;


// NearestDistance with the setting read once by the caller: sets
// NearestIndex exactly as the scan does. Requires a synced index.
double Nearest(const TPoint3D& p) {
  if (!(growth_index::Ready() && growth_index::Covers(p))) return growth_rules::ScanNearest(p);
  const growth_index::Nearest n = growth_index::FindNearest(p);
  if (n.index != 0) NearestIndex = n.index;
  return n.distance;
}

// Step 2 of the group rule for the candidate that ends a PlaceNextNode call:
// every earlier candidate's NearestIndex and copied colour are overwritten by
// a later one, so only the last candidate needs its nearest node found.
void SettleNearest(const TPoint3D& p, bool separateGroups) {
  Nearest(p);
  if (separateGroups && NearestIndex != 0) GroupColor = Nodes[NearestIndex].Color;
}

void CollectLinks(const TPoint3D& p, const growth_rules::GridRule& rule) {
  if (growth_index::Ready() && growth_index::Covers(p)) {
    NearNodes.clear();
    growth_index::NodesNear(p, rule.High, NearNodes);
    for (const std::int32_t k : NearNodes)
      if (rule.Links(Distance(p, Nodes[k]))) Neighbours.push_back(k);
    std::sort(Neighbours.begin(), Neighbours.end());
  } else {
    for (int k = 1; k <= NodeCount; ++k)
      if (rule.Links(Distance(p, Nodes[k]))) Neighbours.push_back(k);
  }
}

}  // namespace

namespace growth_rules {

double ScanNearest(const TPoint3D& p) {
  double best = EmptyStoreDistance;
  for (int k = 1; k <= NodeCount; ++k) {
    const double e = Distance(p, Nodes[k]);
    if (e < best) {
      best = e;
      NearestIndex = k;
    }
    if (best == 0.0) break;
  }
  return best;
}

const GridRule& RuleOf(int gridType) { return GridRules[gridType <= grid::Chaotic ? gridType : grid::Cube]; }

TPoint3D Candidate(const TSceneSettings& s, int gridType) {
  switch (gridType) {
    case grid::ThreeSidedPrism: {
      double x = RandomInt(s.XCount) - s.XCount / 2;
      const int row = RandomInt(s.YCount);
      const double y = row * RowSpacing - s.YCount / 2;
      if (row % 2 != 0) x += 0.5;
      const double z = RandomInt(s.ZCount) - s.ZCount / 2;
      return Point3D(x, y, z);
    }
    case grid::SixSidedPrism: {
      // Odd rows leave out the columns a = 2 (mod 3), even rows a = 0
      // (mod 3); a + 1000 keeps the remainder of a negative a ordinary.
      const int row = RandomInt(s.YCount);
      const double y = row * RowSpacing - s.YCount / 2;
      double x;
      int a;
      if (row % 2 != 0) {
        do a = RandomInt(s.XCount + 1) - s.XCount / 2; while ((a + 1000) % 3 == 0);
        x = a;
      } else {
        do a = RandomInt(s.XCount) - s.XCount / 2; while ((a + 1000) % 3 == 1);
        x = a + 0.5;
      }
      const double z = RandomInt(s.ZCount) - s.ZCount / 2;
      return Point3D(x, y, z);
    }
    case grid::Chaotic: {
      const double x = RandomReal() * (s.XCount - 1) - (s.XCount - 1) / 2.0;
      const double y = RandomReal() * (s.YCount - 1) - (s.YCount - 1) / 2.0;
      const double z = RandomReal() * (s.ZCount - 1) - (s.ZCount - 1) / 2.0;
      return Point3D(x, y, z);
    }
    default: {  // grid::Cube
      const double x = RandomInt(s.XCount) - s.XCount / 2;
      const double y = RandomInt(s.YCount) - s.YCount / 2;
      const double z = RandomInt(s.ZCount) - s.ZCount / 2;
      return Point3D(x, y, z);
    }
  }
}

ColorRef NewNodeColor(const TSceneSettings& s) {
  switch (s.ColorMode) {
    case colors::SingleRandom: return RunSingleColor;
    case colors::RandomPerNode: return static_cast<ColorRef>(RandomInt(AnyColor));
    case colors::RandomPerGroup: return GroupColor;
    default: return s.NodeColor;
  }
}

bool StartsNewGroupWith(double d, bool separateGroups) {
  if (!separateGroups) return false;
  if (NearestIndex != 0) GroupColor = Nodes[NearestIndex].Color;
  if (d <= Diagonal / GroupDistanceDivisor) return false;
  if (RandomReal() >= NewGroupChance) return false;
  GroupColor = static_cast<ColorRef>(RandomInt(AnyColor));
  return true;
}

void ResetAttempts() { AttemptCount = 0; }

void StoreNode(const TPoint3D& p, const TSceneSettings& s) {
  ++NodeCount;
  TNode& node = Nodes[NodeCount];
  node.X = p.X;
  node.Y = p.Y;
  node.Z = p.Z;
  node.Color = NewNodeColor(s);
}

}  // namespace growth_rules

TPoint3D Point3D(double x, double y, double z) { return TPoint3D{x, y, z}; }

double Distance(const TPoint3D& a, const TPoint3D& b) { return growth_rules::DistanceOf(a, b); }

double NearestDistance(const TPoint3D& p) {
  growth_index::Sync();
  return Nearest(p);
}

bool StartsNewGroup(double d) { return growth_rules::StartsNewGroupWith(d, Settings().SeparateGroups); }

bool AttemptLimitReached() {
  ++AttemptCount;
  return AttemptCount > MaxAttempts;
}

// The steps, for every candidate: nearest distance d; the group rule; count
// the candidate (the one past MaxAttempts is dropped untested); accept on an
// empty store or when d is inside the grid's window. Then the links, then
// the node. Where the index can answer, a candidate is judged from a few
// bounded questions instead of its exact nearest node:
//   some node within Low       <=> d <= Low  (outside the window; not far)
//   else some node within High <=> d < High  (inside the window; not far)
//   else, with separated groups, no node within Diagonal / 3 <=> far,
// which decide the same random draws and the same outcome; the nearest node
// itself is found for the last candidate only (SettleNearest).
bool PlaceNextNode() {
  const TSceneSettings s = Settings();
  const growth_rules::GridRule& rule = growth_rules::RuleOf(RunGridType);
  const double groupDistance = Diagonal / growth_rules::GroupDistanceDivisor;
  // The bounded questions need the group distance beyond the window, which
  // every box of 3 or more per axis gives (Diagonal / 3 >= 1.73).
  const bool judgeByBounds = groupDistance >= rule.High;
  Neighbours.clear();
  AttemptCount = 0;
  growth_index::Sync({RunGridType, s.XCount, s.YCount, s.ZCount});
  if (NodeCount >= MaxNodes) return false;  // no entry left to write
  const bool indexed = growth_index::Ready();

  TPoint3D p;
  for (;;) {
    p = growth_rules::Candidate(s, RunGridType);
    if (!(judgeByBounds && indexed && growth_index::Covers(p))) {
      const double d = Nearest(p);
      if (growth_rules::StartsNewGroupWith(d, s.SeparateGroups)) break;
      if (AttemptLimitReached()) return false;
      if (d == EmptyStoreDistance) break;
      if (rule.Accepts(d)) break;
      continue;
    }
    const double near = growth_index::Occupied(p) ? 0.0 : growth_index::MinWithin(p, rule.High, rule.Low);
    const bool far = near >= rule.High && s.SeparateGroups && !growth_index::AnyWithin(p, groupDistance);
    if (far && RandomReal() < growth_rules::NewGroupChance) {
      SettleNearest(p, true);
      GroupColor = static_cast<ColorRef>(RandomInt(AnyColor));
      break;
    }
    if (AttemptLimitReached()) {
      SettleNearest(p, s.SeparateGroups);
      return false;
    }
    if (rule.Accepts(near)) {
      SettleNearest(p, s.SeparateGroups);
      break;
    }
  }
  CollectLinks(p, rule);
  growth_rules::StoreNode(p, s);
  return true;
}

void StartGrowth() {
  NodeCount = 0;
  NearestIndex = 0;
  growth_index::Clear();
}

void ResetGrowth() {
  NodeCount = 0;
  NearestIndex = 0;
  Neighbours.clear();
  AttemptCount = 0;
  growth_index::Clear();
}

}  // namespace quindle
