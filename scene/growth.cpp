#include "scene/growth.h"

#include <cmath>

#include "scene/random.h"
#include "scene/run_values.h"

namespace quindle {

std::array<TNode, MaxNodes + 1> Nodes{};
std::uint16_t NodeCount = 0;
std::vector<std::int32_t> Neighbours;
std::int32_t NearestIndex = 0;

namespace {

constexpr double EmptyStoreDistance = 1000.0;
constexpr std::int32_t AnyColor = 0xFFFFFF;  // RandomInt(0xFFFFFF): pure white never comes up

std::int32_t AttemptCount = 0;  // candidates of the current PlaceNextNode call

// One random place of the run's grid type; the draws in this exact order.
TPoint3D Candidate(const TSceneSettings& s) {
  switch (RunGridType) {
    case grid::ThreeSidedPrism: {
      double x = RandomInt(s.XCount) - s.XCount / 2;
      const int row = RandomInt(s.YCount);
      const double y = row * RowSpacing - s.YCount / 2;
      if (row % 2 != 0) x += 0.5;
      const double z = RandomInt(s.ZCount) - s.ZCount / 2;
      return Point3D(x, y, z);
    }
    case grid::SixSidedPrism: {
      const int row = RandomInt(s.YCount);
      const double y = row * RowSpacing - s.YCount / 2;
      double x;
      if (row % 2 != 0) {
        int a;
        do a = RandomInt(s.XCount + 1) - s.XCount / 2; while ((a + 1000) % 3 == 0);
        x = a;
      } else {
        int a;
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

// The acceptance window for the nearest distance; all bounds strict.
bool InWindow(double d) {
  switch (RunGridType) {
    case grid::Cube: return 0.0 < d && d < 1.1;
    case grid::Chaotic: return 0.7 < d && d < 1.1;
    default: return 0.1 < d && d < 1.1;
  }
}

// The link rule for an earlier node at distance e. Places of the cube grid
// lie at integer coordinates, so neighbours are exactly 1.0 apart.
bool Linked(double e) {
  switch (RunGridType) {
    case grid::Cube: return e == 1.0;
    case grid::Chaotic: return 0.7 < e && e < 1.1;
    default: return 0.1 < e && e < 1.1;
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

}  // namespace

TPoint3D Point3D(double x, double y, double z) { return TPoint3D{x, y, z}; }

double Distance(const TPoint3D& a, const TPoint3D& b) {
  const double dx = a.X - b.X, dy = a.Y - b.Y, dz = a.Z - b.Z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double NearestDistance(const TPoint3D& p) {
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

bool StartsNewGroup(double d) {
  if (!Settings().SeparateGroups) return false;
  if (NearestIndex != 0) GroupColor = Nodes[NearestIndex].Color;
  if (d <= Diagonal / 3) return false;
  if (RandomReal() >= 0.2) return false;
  GroupColor = static_cast<ColorRef>(RandomInt(AnyColor));
  return true;
}

bool AttemptLimitReached() {
  ++AttemptCount;
  return AttemptCount > MaxAttempts;
}

bool PlaceNextNode() {
  const TSceneSettings s = Settings();
  Neighbours.clear();
  AttemptCount = 0;
  TPoint3D p;
  for (;;) {
    p = Candidate(s);
    const double d = NearestDistance(p);
    if (StartsNewGroup(d)) break;
    if (AttemptLimitReached()) return false;
    if (d == EmptyStoreDistance) break;
    if (InWindow(d)) break;
  }
  for (int k = 1; k <= NodeCount; ++k)
    if (Linked(Distance(p, Nodes[k]))) Neighbours.push_back(k);
  ++NodeCount;
  TNode& node = Nodes[NodeCount];
  node.X = p.X;
  node.Y = p.Y;
  node.Z = p.Z;
  node.Color = NewNodeColor(s);
  return true;
}

void ResetGrowth() {
  NodeCount = 0;
  NearestIndex = 0;
  Neighbours.clear();
  AttemptCount = 0;
}

}  // namespace quindle
