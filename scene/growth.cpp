#include "scene/growth.h"

#include <algorithm>
#include <utility>

#include "scene/growth_index.h"
#include "scene/kinds.h"
#include "scene/random.h"

namespace quindle {

TPoint3D Point3D(double x, double y, double z) { return TPoint3D{x, y, z}; }

TGrowth::TGrowth() : nodes_(MaxNodes + 1), index_(std::make_unique<TGrowthIndex>(nodes_.data())) { Reset(); }

TGrowth::~TGrowth() = default;

void TGrowth::Reset() {
  nodeCount_ = 0;
  nearestIndex_ = 0;
  groupColor_ = 0;
  attemptCount_ = 0;
  neighbours_.clear();
  run_ = TGrowthRun{};
  grid_ = GridTypes.Find(run_.GridType);
  colorMode_ = ColorModes.Find(run_.Settings.ColorMode);
  index_->Forget({TPlaceLayout::None, 0, 0, 0});
}

void TGrowth::StartRun(const TGrowthRun& run) {
  run_ = run;
  grid_ = GridTypes.Find(run.GridType);
  if (grid_ == nullptr) grid_ = GridTypes.Find(grid::Cube);  // bounded settings never ask for one
  colorMode_ = ColorModes.Find(run.Settings.ColorMode);
  if (colorMode_ == nullptr) colorMode_ = ColorModes.Find(colors::SinglePersistent);
  nodeCount_ = 0;
  nearestIndex_ = 0;
  groupColor_ = run.GroupColor;
  neighbours_.clear();
  index_->Forget({grid_->Places, run.Settings.XCount, run.Settings.YCount, run.Settings.ZCount});
}

std::int32_t TGrowth::AddNode(double x, double y, double z, ColorRef color, std::vector<std::int32_t> links) {
  if (nodeCount_ >= MaxNodes) return 0;
  neighbours_ = std::move(links);
  ++nodeCount_;
  TNode& node = nodes_[nodeCount_];
  node.X = x;
  node.Y = y;
  node.Z = z;
  node.Color = color;
  index_->Add(nodeCount_);
  return nodeCount_;
}

void TGrowth::StoreNode(const TPoint3D& p) {
  ++nodeCount_;
  TNode& node = nodes_[nodeCount_];
  node.X = p.X;
  node.Y = p.Y;
  node.Z = p.Z;
  node.Color = colorMode_->NodeColor(run_.Settings.NodeColor, run_.RunSingleColor, groupColor_);
  index_->Add(nodeCount_);
}

double TGrowth::NearestDistanceByScan(const TPoint3D& p) {
  double best = EmptyStoreDistance;
  for (int k = 1; k <= nodeCount_; ++k) {
    const double e = Distance(p, nodes_[k]);
    if (e < best) {
      best = e;
      nearestIndex_ = k;
    }
    if (best == 0.0) break;
  }
  return best;
}

// NearestDistance: the index where it can answer exactly, else the scan.
double TGrowth::Nearest(const TPoint3D& p) {
  if (!(index_->Ready() && TGrowthIndex::Covers(p))) return NearestDistanceByScan(p);
  const TGrowthIndex::Nearest n = index_->FindNearest(p);
  if (n.index != 0) nearestIndex_ = n.index;
  return n.distance;
}

double TGrowth::NearestDistance(const TPoint3D& p) { return Nearest(p); }

bool TGrowth::StartsNewGroupWith(double d) {
  if (!run_.Settings.SeparateGroups) return false;
  if (nearestIndex_ != 0) groupColor_ = nodes_[nearestIndex_].Color;
  if (d <= run_.Diagonal / GroupDistanceDivisor) return false;
  if (RandomReal() >= NewGroupChance) return false;
  groupColor_ = RandomColor();
  return true;
}

bool TGrowth::StartsNewGroup(double d) { return StartsNewGroupWith(d); }

bool TGrowth::AttemptLimitReached() {
  ++attemptCount_;
  return attemptCount_ > MaxAttempts;
}

// Step 2 of the group rule for the candidate that ends a PlaceNextNode call:
// every earlier candidate's NearestIndex and copied colour are overwritten by
// a later one, so only the last candidate needs its nearest node found.
void TGrowth::SettleNearest(const TPoint3D& p) {
  Nearest(p);
  if (run_.Settings.SeparateGroups && nearestIndex_ != 0) groupColor_ = nodes_[nearestIndex_].Color;
}

void TGrowth::CollectLinks(const TPoint3D& p) {
  if (index_->Ready() && TGrowthIndex::Covers(p)) {
    nearNodes_.clear();
    index_->NodesNear(p, grid_->High, nearNodes_);
    for (const std::int32_t k : nearNodes_)
      if (grid_->Links(Distance(p, nodes_[k]))) neighbours_.push_back(k);
    std::sort(neighbours_.begin(), neighbours_.end());
  } else {
    for (int k = 1; k <= nodeCount_; ++k)
      if (grid_->Links(Distance(p, nodes_[k]))) neighbours_.push_back(k);
  }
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
bool TGrowth::PlaceNextNode() {
  const TSceneSettings& s = run_.Settings;
  const TGridType& rule = *grid_;
  const double groupDistance = run_.Diagonal / GroupDistanceDivisor;
  // The bounded questions need the group distance beyond the window, which
  // every box of 3 or more per axis gives (Diagonal / 3 >= 1.73).
  const bool judgeByBounds = groupDistance >= rule.High;
  neighbours_.clear();
  ResetAttempts();
  if (nodeCount_ >= MaxNodes) return false;  // no entry left to write
  const bool indexed = index_->Ready();

  TPoint3D p;
  for (;;) {
    p = rule.Candidate(s);
    if (!(judgeByBounds && indexed && TGrowthIndex::Covers(p))) {
      const double d = Nearest(p);
      if (StartsNewGroupWith(d)) break;
      if (AttemptLimitReached()) return false;
      if (d == EmptyStoreDistance) break;
      if (rule.Accepts(d)) break;
      continue;
    }
    const double near = index_->Occupied(p) ? 0.0 : index_->MinWithin(p, rule.High, rule.Low);
    const bool far = near >= rule.High && s.SeparateGroups && !index_->AnyWithin(p, groupDistance);
    if (far && RandomReal() < NewGroupChance) {
      SettleNearest(p);
      groupColor_ = RandomColor();
      break;
    }
    if (AttemptLimitReached()) {
      SettleNearest(p);
      return false;
    }
    if (rule.Accepts(near)) {
      SettleNearest(p);
      break;
    }
  }
  CollectLinks(p);
  StoreNode(p);
  return true;
}

}  // namespace quindle
