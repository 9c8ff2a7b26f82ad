#include "scene/damage.h"

#include <algorithm>

namespace quindle {

// --- TPixelRect ---------------------------------------------------------------

TPixelRect TPixelRect::Union(const TPixelRect& other) const {
  if (other.Empty()) return *this;
  if (Empty()) return other;
  return {std::min(Left, other.Left), std::min(Top, other.Top), std::max(Right, other.Right),
          std::max(Bottom, other.Bottom)};
}

TPixelRect TPixelRect::Clipped(int width, int height) const {
  const TPixelRect r{std::max(Left, 0), std::max(Top, 0), std::min(Right, width), std::min(Bottom, height)};
  return r.Empty() ? TPixelRect{} : r;
}

bool TPixelRect::operator==(const TPixelRect& other) const {
  if (Empty() && other.Empty()) return true;
  return Left == other.Left && Top == other.Top && Right == other.Right && Bottom == other.Bottom;
}

// --- TDamage --------------------------------------------------------------------

namespace {

// In 64 bits from the start: a rectangle's width (Right - Left) can pass
// the range of int for a rectangle that reaches both ends of it.
long long AreaOf(const TPixelRect& r) {
  if (r.Empty()) return 0;
  return (static_cast<long long>(r.Right) - r.Left) * (static_cast<long long>(r.Bottom) - r.Top);
}

// Whether one rectangle for both covers no more pixels than the two apart:
// one inside the other, or two that overlap or meet along most of a side.
bool WorthJoining(const TPixelRect& a, const TPixelRect& b) {
  return AreaOf(a.Union(b)) <= AreaOf(a) + AreaOf(b);
}

}  // namespace

void TDamage::Add(const TPixelRect& rect) {
  if (rect.Empty()) return;
  TPixelRect joined = rect;
  // Every part worth joining joins it; the joined one may be worth more.
  for (bool merged = true; merged;) {
    merged = false;
    for (int i = 0; i < count_; ++i) {
      if (!WorthJoining(rects_[i], joined)) continue;
      joined = joined.Union(rects_[i]);
      rects_[i] = rects_[--count_];
      merged = true;
      break;
    }
  }
  if (count_ < Capacity) {
    rects_[count_++] = joined;
    return;
  }
  int best = 0;
  long long growth = -1;
  for (int i = 0; i < count_; ++i) {
    const long long g = AreaOf(rects_[i].Union(joined)) - AreaOf(rects_[i]);
    if (growth < 0 || g < growth) {
      growth = g;
      best = i;
    }
  }
  const TPixelRect grown = rects_[best].Union(joined);
  rects_[best] = rects_[--count_];
  Add(grown);  // it may touch others now
}

void TDamage::Add(const TDamage& other) {
  for (const TPixelRect& r : other) Add(r);
}

TPixelRect TDamage::Bounds() const {
  TPixelRect all;
  for (const TPixelRect& r : *this) all = all.Union(r);
  return all;
}

long long TDamage::Area() const {
  long long area = 0;
  for (const TPixelRect& r : *this) area += AreaOf(r);
  return area;
}

}  // namespace quindle
