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
  neighbours_.clear();
  run_ = TGrowthRun{};
  grid_ = GridGrowth.Find(run_.GridType);
  colorMode_ = NodeColoring.Find(run_.Settings.ColorMode);
  index_->Forget({TPlaceLayout::None, 0, 0, 0});
}

void TGrowth::StartRun(const TGrowthRun& run) {
  run_ = run;
  grid_ = GridGrowth.Find(run.GridType);
  if (grid_ == nullptr) grid_ = GridGrowth.Find(grid::Cube);  // bounded settings never ask for one
  colorMode_ = NodeColoring.Find(run.Settings.ColorMode);
  if (colorMode_ == nullptr) colorMode_ = NodeColoring.Find(colors::SinglePersistent);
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

double TGrowth::ScanNearest(const TPoint3D& p) {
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

// The index where it can answer exactly, else the scan.
double TGrowth::NearestDistance(const TPoint3D& p) {
  if (!(index_->Ready() && TGrowthIndex::Covers(p))) return ScanNearest(p);
  const TGrowthIndex::Nearest n = index_->FindNearest(p);
  if (n.index != 0) nearestIndex_ = n.index;
  return n.distance;
}

bool TGrowth::StartsNewGroup(double d) {
  if (!run_.Settings.SeparateGroups) return false;
  if (nearestIndex_ != 0) groupColor_ = nodes_[nearestIndex_].Color;
  if (d <= run_.Diagonal / GroupDistanceDivisor) return false;
  return RandomReal() < NewGroupChance;
}

// The rules as they are written, in their order: the candidate's nearest
// distance d; the group rule (which may draw); the candidate past the limit
// dropped untested; accepted on an empty store or when d is inside the
// grid's window.
TGrowth::TVerdict TGrowth::JudgeExactly(const TPoint3D& p, bool pastLimit) {
  const double d = NearestDistance(p);
  if (StartsNewGroup(d)) return TVerdict::NewGroup;
  if (pastLimit) return TVerdict::GiveUp;
  if (d == EmptyStoreDistance || grid_->Accepts(d)) return TVerdict::Accept;
  return TVerdict::Refuse;
}

// The same verdict from bounded questions instead of the exact nearest node:
//   some node within Low       <=> d <= Low  (outside the window; not far)
//   else some node within High <=> d < High  (inside the window; not far)
//   else, with separated groups, no node within groupDistance <=> far,
// which decide the same draws. A refused candidate's NearestIndex and the
// colour the group rule copies from it are overwritten by a later
// candidate's, so the nearest node is found only for the candidate that
// ends the call.
inline TGrowth::TVerdict TGrowth::JudgeByIndex(const TPoint3D& p, bool pastLimit, double groupDistance) {
  const TGridGrowth& rule = *grid_;
  const double near = index_->Occupied(p) ? 0.0 : index_->MinWithin(p, rule.High, rule.Low);
  const bool far = near >= rule.High && run_.Settings.SeparateGroups && !index_->AnyWithin(p, groupDistance);
  TVerdict verdict;
  if (far && RandomReal() < NewGroupChance) verdict = TVerdict::NewGroup;
  else if (pastLimit) verdict = TVerdict::GiveUp;
  else if (rule.Accepts(near)) verdict = TVerdict::Accept;
  else return TVerdict::Refuse;
  NearestDistance(p);
  if (run_.Settings.SeparateGroups && nearestIndex_ != 0) groupColor_ = nodes_[nearestIndex_].Color;
  return verdict;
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

// Candidates until one is judged, then its links and the node.
bool TGrowth::PlaceNextNode() {
  neighbours_.clear();
  if (nodeCount_ >= MaxNodes) return false;  // no entry left to write
  const double groupDistance = run_.Diagonal / GroupDistanceDivisor;
  // The bounded questions need the group distance beyond the window, which
  // every box of 3 or more per axis gives (Diagonal / 3 >= 1.73).
  const bool byIndex = index_->Ready() && groupDistance >= grid_->High;

  TPoint3D p;
  TVerdict verdict;
  std::int32_t attempts = 0;  // candidates of this call
  do {
    p = grid_->Candidate(run_.Settings);
    const bool pastLimit = ++attempts > MaxAttempts;
    verdict = byIndex && TGrowthIndex::Covers(p) ? JudgeByIndex(p, pastLimit, groupDistance)
                                                 : JudgeExactly(p, pastLimit);
  } while (verdict == TVerdict::Refuse);
  if (verdict == TVerdict::GiveUp) return false;
  if (verdict == TVerdict::NewGroup) groupColor_ = RandomColor();
  CollectLinks(p);
  StoreNode(p);
  return true;
}

}  // namespace quindle
