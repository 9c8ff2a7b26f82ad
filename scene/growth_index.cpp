#include "scene/growth_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quindle {

namespace {

// Cells are 1 grid unit wide. The covered box, [-18.25, 17.75) on every
// axis, holds every place of a box of up to 30 per axis (all coordinates
// lie within [-15, 15]). The quarter-unit offset keeps the places of the
// regular grids (whole and half units in x and z) off the cell faces, so a
// point on a place is at least a quarter unit from its cell's faces.
constexpr int Cells = 36;
constexpr double Origin = -18.25;
constexpr int BlockCells = 4;
constexpr int Blocks = Cells / BlockCells;
static_assert(Blocks * BlockCells == Cells, "blocks tile the cells");
// Rings of cells searched around a point before the search moves on to
// whole blocks; 2 rings reach every link distance (< 1.1).
constexpr int NearRings = 2;
// Up to this many nodes a plain scan is cheaper than the index.
constexpr int SmallStore = 48;
// Cell and block bounds are computed in doubles as well; widening every
// search bound by this much covers their rounding.
constexpr double Slack = 1e-9;

// Places of the largest regular grid: (2 * 30 + 2) half columns x rows x layers.
constexpr int MaxPlaces = 62 * 30 * 30;

int CellIndex(int x, int y, int z) { return (z * Cells + y) * Cells + x; }
int BlockIndex(int x, int y, int z) { return (z * Blocks + y) * Blocks + x; }

// Cell coordinate of v along one axis, or -1 outside the covered box.
int CellOf(double v) {
  const double t = v - Origin;
  if (!(t >= 0.0 && t < Cells)) return -1;  // also NaN
  return static_cast<int>(t);
}

double Pad(double bound) { return bound + Slack * (1.0 + bound); }

// Distance from v to the interval [lo, lo + width] along one axis.
double Gap(double v, double lo, double width) {
  if (v < lo) return lo - v;
  const double hi = lo + width;
  return v > hi ? v - hi : 0.0;
}

inline double BoxDistanceSq(const TPoint3D& p, int x, int y, int z, double width) {
  const double gx = Gap(p.X, Origin + x * width, width);
  const double gy = Gap(p.Y, Origin + y * width, width);
  const double gz = Gap(p.Z, Origin + z * width, width);
  return gx * gx + gy * gy + gz * gz;
}

// Distance from v to the nearer face of its own interval [lo, lo + width].
double Inset(double v, double lo, double width) {
  const double f = v - lo;
  return std::min(f, width - f);
}

// Calls f(dx, dy, dz) for every offset with Chebyshev length r.
template <class F>
void ForRing(int r, F&& f) {
  for (int dz = -r; dz <= r; ++dz)
    for (int dy = -r; dy <= r; ++dy) {
      if (dz == -r || dz == r || dy == -r || dy == r) {
        for (int dx = -r; dx <= r; ++dx) f(dx, dy, dz);
      } else {
        f(-r, dy, dz);
        if (r > 0) f(r, dy, dz);
      }
    }
}

bool InRange(int v, int n) { return v >= 0 && v < n; }

// Whole number v in [0, n), or -1.
int Slot(double v, int n) {
  if (!(v >= 0.0 && v < n) || v != std::floor(v)) return -1;
  return static_cast<int>(v);
}

}  // namespace

struct TGrowthIndex::State {
  const TNode* nodes;
  std::array<std::int32_t, Cells * Cells * Cells> head{};  // newest node of each cell, 0 = empty
  std::array<std::int32_t, MaxNodes + 1> next{};            // next (older) node of the same cell
  std::array<std::int32_t, Blocks * Blocks * Blocks> blockCount{};
  int held = 0;      // Nodes[1..held] are in the cells and the place map
  int outside = 0;   // held nodes outside the covered box (then nothing is answered)
  std::int32_t witness = 0;  // the node that answered the last AnyWithin
  // Which places of the frame's grid hold a node, one bit per place.
  Frame frame{TPlaceLayout::None, 0, 0, 0};
  std::array<std::uint64_t, (MaxPlaces + 63) / 64> places{};

  // The place of p on the frame's grid, or -1 when p is on none of its
  // places (or the grid has none). Exactly the coordinates that the grid's
  // candidates take map to a place, so a set bit means a node at distance
  // exactly 0.
  int PlaceKey(const TPoint3D& p) const {
    const Frame& f = frame;
    if (f.places == TPlaceLayout::None) return -1;
    const int iz = Slot(p.Z + f.z / 2, f.z);
    if (iz < 0) return -1;
    if (f.places == TPlaceLayout::Whole) {
      const int ix = Slot(p.X + f.x / 2, f.x), iy = Slot(p.Y + f.y / 2, f.y);
      if (ix < 0 || iy < 0) return -1;
      return (iz * f.y + iy) * f.x + ix;
    }
    // x in half units (odd rows of the 6-sided prism reach one column
    // further), y on the rows as the candidates compute them.
    const int columns = 2 * f.x + 2;
    const int ix = Slot(2.0 * (p.X + f.x / 2), columns);
    const long row = std::lround((p.Y + f.y / 2) / RowSpacing);
    if (ix < 0 || row < 0 || row >= f.y) return -1;
    if (static_cast<int>(row) * RowSpacing - f.y / 2 != p.Y) return -1;
    return (iz * f.y + static_cast<int>(row)) * columns + ix;
  }

  // Visits, nearest cells first, every node whose cell lies within the
  // bound of p; the bound may shrink while the search runs (visit reads it
  // by reference). visit(k, e) gets the node's index and Distance(p,
  // nodes[k]) and returns true to stop. Requires p inside the covered box.
  template <class Visit>
  void Search(const TPoint3D& p, const double& bound, Visit&& visit) const {
    const int cx = CellOf(p.X), cy = CellOf(p.Y), cz = CellOf(p.Z);
    bool stop = false;

    auto visitCell = [&](int x, int y, int z) {
      std::int32_t k = head[CellIndex(x, y, z)];
      if (k == 0) return;
      const double reach = Pad(bound);
      if (BoxDistanceSq(p, x, y, z, 1.0) > reach * reach) return;
      for (; k != 0; k = next[k]) {
        if (visit(k, Distance(p, nodes[k]))) {
          stop = true;
          return;
        }
      }
    };

    // Near: rings of cells. Every cell of ring r + 1 and beyond lies at
    // least r + inset from p, inset being p's distance to its own cell's
    // faces.
    const double inset = std::min({Inset(p.X, Origin + cx, 1.0), Inset(p.Y, Origin + cy, 1.0),
                                   Inset(p.Z, Origin + cz, 1.0)});
    for (int r = 0; r <= NearRings; ++r) {
      ForRing(r, [&](int dx, int dy, int dz) {
        if (stop) return;
        const int x = cx + dx, y = cy + dy, z = cz + dz;
        if (InRange(x, Cells) && InRange(y, Cells) && InRange(z, Cells)) visitCell(x, y, z);
      });
      if (stop || r + inset > Pad(bound)) return;
    }

    // Far: rings of blocks, skipping the cells already searched.
    const int bx = cx / BlockCells, by = cy / BlockCells, bz = cz / BlockCells;
    const double blockInset =
        std::min({Inset(p.X, Origin + bx * BlockCells, BlockCells), Inset(p.Y, Origin + by * BlockCells, BlockCells),
                  Inset(p.Z, Origin + bz * BlockCells, BlockCells)});
    for (int r = 0; r < Blocks; ++r) {
      ForRing(r, [&](int dx, int dy, int dz) {
        if (stop) return;
        const int x = bx + dx, y = by + dy, z = bz + dz;
        if (!(InRange(x, Blocks) && InRange(y, Blocks) && InRange(z, Blocks))) return;
        if (blockCount[BlockIndex(x, y, z)] == 0) return;
        const double reach = Pad(bound);
        if (BoxDistanceSq(p, x, y, z, BlockCells) > reach * reach) return;
        for (int iz = z * BlockCells; iz < (z + 1) * BlockCells; ++iz)
          for (int iy = y * BlockCells; iy < (y + 1) * BlockCells; ++iy)
            for (int ix = x * BlockCells; ix < (x + 1) * BlockCells; ++ix) {
              if (std::max({std::abs(ix - cx), std::abs(iy - cy), std::abs(iz - cz)}) <= NearRings) continue;
              visitCell(ix, iy, iz);
              if (stop) return;
            }
      });
      if (stop || r * BlockCells + blockInset > Pad(bound)) return;
    }
  }
};

TGrowthIndex::TGrowthIndex(const TNode* nodes) : s_(std::make_unique<State>()) { s_->nodes = nodes; }

TGrowthIndex::~TGrowthIndex() = default;

void TGrowthIndex::Forget(const Frame& frame) {
  State& S = *s_;
  S.head.fill(0);
  S.blockCount.fill(0);
  S.places.fill(0);
  S.held = 0;
  S.outside = 0;
  S.witness = 0;
  S.frame = frame;
}

void TGrowthIndex::Add(std::int32_t k) {
  State& S = *s_;
  S.held = k;
  const TNode& n = S.nodes[k];
  const int key = S.PlaceKey(n);
  if (key >= 0) S.places[key >> 6] |= std::uint64_t{1} << (key & 63);
  const int x = CellOf(n.X), y = CellOf(n.Y), z = CellOf(n.Z);
  if (x < 0 || y < 0 || z < 0) {
    ++S.outside;
    return;
  }
  const int c = CellIndex(x, y, z);
  S.next[k] = S.head[c];
  S.head[c] = k;
  ++S.blockCount[BlockIndex(x / BlockCells, y / BlockCells, z / BlockCells)];
}

bool TGrowthIndex::Ready() const { return s_->held > SmallStore && s_->outside == 0; }

bool TGrowthIndex::Covers(const TPoint3D& p) { return CellOf(p.X) >= 0 && CellOf(p.Y) >= 0 && CellOf(p.Z) >= 0; }

bool TGrowthIndex::Occupied(const TPoint3D& p) const {
  const int key = s_->PlaceKey(p);
  return key >= 0 && (s_->places[key >> 6] >> (key & 63) & 1) != 0;
}

TGrowthIndex::Nearest TGrowthIndex::FindNearest(const TPoint3D& p) const {
  Nearest best{EmptyStoreDistance, 0};
  s_->Search(p, best.distance, [&](std::int32_t k, double e) {
    // Strictly nearer, or as near with a lower index: the scan's choice.
    if (e < best.distance || (e == best.distance && k < best.index)) best = {e, k};
    return false;
  });
  return best;
}

double TGrowthIndex::MinWithin(const TPoint3D& p, double radius, double stopAt) const {
  const State& S = *s_;
  double least = std::numeric_limits<double>::infinity();
  // The point's own cell first, without the search's set-up: on a crowded
  // grid most candidates land on an occupied place, and this settles them.
  for (std::int32_t k = S.head[CellIndex(CellOf(p.X), CellOf(p.Y), CellOf(p.Z))]; k != 0; k = S.next[k]) {
    const double e = Distance(p, S.nodes[k]);
    if (e <= stopAt) return e;
    least = std::min(least, e);
  }
  S.Search(p, radius, [&](std::int32_t, double e) {
    least = std::min(least, e);
    return e <= stopAt;
  });
  return least;
}

bool TGrowthIndex::AnyWithin(const TPoint3D& p, double radius) {
  State& S = *s_;
  // Consecutive candidates mostly share a witness: with a radius of a third
  // of the box's diagonal, the node found last time is usually near enough.
  if (S.witness >= 1 && S.witness <= S.held && Distance(p, S.nodes[S.witness]) <= radius) return true;
  bool found = false;
  S.Search(p, radius, [&](std::int32_t k, double e) {
    found = e <= radius;
    if (found) S.witness = k;
    return found;
  });
  return found;
}

void TGrowthIndex::NodesNear(const TPoint3D& p, double radius, std::vector<std::int32_t>& out) const {
  s_->Search(p, radius, [&](std::int32_t k, double e) {
    if (e <= radius) out.push_back(k);
    return false;
  });
}

}  // namespace quindle
