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

// Which places of the run's regular grid hold a node: one bit per place.
// Late in a run almost every candidate lands on an occupied place (d = 0),
// and this answers that from a few kilobytes instead of the node store.
// A bit is set only for a node whose coordinates are exactly those that
// Candidate computes for that place, so a set bit means a node at distance
// exactly 0; a clear bit proves nothing (the index is asked then). The map
// follows NodeCount as the index does, and is rebuilt when the grid or the
// counts it was made for change.
class PlaceMap {
 public:
  // Brings the map up to Nodes[1..NodeCount] for the grid of this call.
  void Sync(const TSceneSettings& s, int gridType) {
    const bool sameFrame = gridType == grid_ && s.XCount == x_ && s.YCount == y_ && s.ZCount == z_;
    const bool sameRun = NodeCount >= held_ && (held_ == 0 || SamePlace(Nodes[held_], last_));
    if (!sameFrame || !sameRun) {
      grid_ = gridType;
      x_ = s.XCount;
      y_ = s.YCount;
      z_ = s.ZCount;
      held_ = 0;
      bits_.fill(0);
    }
    for (; held_ < NodeCount; ++held_) {
      const int key = Key(Nodes[held_ + 1]);
      if (key >= 0) bits_[key >> 6] |= std::uint64_t{1} << (key & 63);
    }
    if (held_ > 0) last_ = Nodes[held_];
  }

  bool Occupied(const TPoint3D& p) const {
    const int key = Key(p);
    return key >= 0 && (bits_[key >> 6] >> (key & 63) & 1) != 0;
  }

 private:
  static bool SamePlace(const TPoint3D& a, const TPoint3D& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }

  // Whole number v in [0, n), or -1.
  static int Slot(double v, int n) {
    if (!(v >= 0.0 && v < n) || v != std::floor(v)) return -1;
    return static_cast<int>(v);
  }

  // The place of p on the grid of the frame, or -1 when p is none.
  int Key(const TPoint3D& p) const {
    if (grid_ == grid::Chaotic) return -1;
    const int iz = Slot(p.Z + z_ / 2, z_);
    if (iz < 0) return -1;
    if (grid_ == grid::Cube) {
      const int ix = Slot(p.X + x_ / 2, x_), iy = Slot(p.Y + y_ / 2, y_);
      if (ix < 0 || iy < 0) return -1;
      return (iz * y_ + iy) * x_ + ix;
    }
    // Prism grids: x in half units (odd rows of the 6-sided prism reach
    // one column further), y on the rows as Candidate computes them.
    const int columns = 2 * x_ + 2;
    const int ix = Slot(2.0 * (p.X + x_ / 2), columns);
    const long row = std::lround((p.Y + y_ / 2) / RowSpacing);
    if (ix < 0 || row < 0 || row >= y_) return -1;
    if (static_cast<int>(row) * RowSpacing - y_ / 2 != p.Y) return -1;
    return (iz * y_ + static_cast<int>(row)) * columns + ix;
  }

  static constexpr int Places = 62 * 30 * 30;  // (2 * 30 + 2) half columns x rows x layers
  std::array<std::uint64_t, (Places + 63) / 64> bits_{};
  int grid_ = -1, x_ = 0, y_ = 0, z_ = 0;
  int held_ = 0;
  TPoint3D last_{};
};

PlaceMap OccupiedPlaces;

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
  growth_index::Sync();
  if (NodeCount >= MaxNodes) return false;  // no entry left to write
  const bool indexed = growth_index::Ready();
  if (indexed) OccupiedPlaces.Sync(s, RunGridType);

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
    const double near = OccupiedPlaces.Occupied(p) ? 0.0 : growth_index::MinWithin(p, rule.High, rule.Low);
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

void ResetGrowth() {
  NodeCount = 0;
  NearestIndex = 0;
  Neighbours.clear();
  AttemptCount = 0;
  growth_index::Clear();
}

}  // namespace quindle
