/*
 * Keeps one byte per tile, 0 or 1, and in count_ the number of ones. Rectangles are widened to
 * whole tiles as they come in, and two maps of one size are joined or subtracted byte by byte.
 * Rects then reads the map without changing it. Every change must keep count_ exact, since Clear,
 * Rects and the calls that take another map return early when it is 0.
 */
#include "wayland/tile_damage.h"

#include <algorithm>

namespace quindle {

// Sizes round up to whole tiles: 100 pixels make (100 + 31) / 32 = 4 columns, the last 4 pixels
// wide. A negative size counts as 0 and gives no tiles.
TTileDamage::TTileDamage(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      columns_((width_ + TileSide - 1) / TileSide),
      rows_((height_ + TileSide - 1) / TileSide),
      tiles_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0) {}

void TTileDamage::Add(const TPixelRect& rect) {
  const TPixelRect r = rect.Clipped(width_, height_);
  if (r.Empty()) return;
  // Right and Bottom are exclusive, hence the - 1: columns 30 to 64 touch tiles 0 and 1, not 2.
  const int x0 = r.Left / TileSide, x1 = (r.Right - 1) / TileSide;
  const int y0 = r.Top / TileSide, y1 = (r.Bottom - 1) / TileSide;
  for (int y = y0; y <= y1; ++y) {
    std::uint8_t* row = tiles_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_);
    for (int x = x0; x <= x1; ++x) {
      // Counts a tile only on its first marking, so overlapping rectangles don't count it twice.
      count_ += row[x] == 0;
      row[x] = 1;
    }
  }
}

void TTileDamage::Add(const TDamage& damage) {
  for (const TPixelRect& r : damage) Add(r);
}

void TTileDamage::Add(const TTileDamage& other) {
  if (other.count_ == 0) return;
  if (other.width_ != width_ || other.height_ != height_) {
    // Another size: nothing of this one can be trusted.
    AddWhole();
    return;
  }
  count_ = 0;
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    tiles_[i] |= other.tiles_[i];
    count_ += tiles_[i];
  }
}

void TTileDamage::Remove(const TTileDamage& other) {
  if (other.count_ == 0 || other.width_ != width_ || other.height_ != height_) return;
  count_ = 0;
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    // The ^ 1 turns the other's 1 into 0 and its 0 into 1, which works only while tiles hold
    // nothing but 0 and 1.
    tiles_[i] &= static_cast<std::uint8_t>(other.tiles_[i] ^ 1);
    count_ += tiles_[i];
  }
}

void TTileDamage::AddWhole() {
  std::fill(tiles_.begin(), tiles_.end(), 1);
  count_ = static_cast<int>(tiles_.size());
}

void TTileDamage::Clear() {
  if (count_ == 0) return;
  std::fill(tiles_.begin(), tiles_.end(), 0);
  count_ = 0;
}

std::vector<TPixelRect> TTileDamage::Rects() const {
  std::vector<TPixelRect> rects;
  if (count_ == 0) return rects;
  // Tiles already in a rectangle; a free tile is changed and in none yet.
  std::vector<std::uint8_t> taken(tiles_.size(), 0);
  const auto free = [&](int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x);
    return tiles_[i] != 0 && taken[i] == 0;
  };
  for (int y = 0; y < rows_; ++y) {
    for (int x = 0; x < columns_;) {
      if (!free(x, y)) {
        ++x;
        continue;
      }
      int end = x;
      while (end < columns_ && free(end, y)) ++end;
      // Down while the row below holds the same run: free tiles across it
      // and none just beside it.
      int bottom = y + 1;
      for (; bottom < rows_; ++bottom) {
        // A wider row below is left whole for its own rectangle: tiles 1 to 2 above 0 to 3 give
        // two rectangles, where going down would give three.
        bool same = (x == 0 || !free(x - 1, bottom)) && (end == columns_ || !free(end, bottom));
        for (int k = x; same && k < end; ++k) same = free(k, bottom);
        if (!same) break;
      }
      for (int row = y; row < bottom; ++row)
        for (int k = x; k < end; ++k)
          taken[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(k)] = 1;
      rects.push_back(TPixelRect{x * TileSide, y * TileSide, std::min(end * TileSide, width_),
                                 std::min(bottom * TileSide, height_)});
      x = end;
    }
  }
  return rects;
}

}  // namespace quindle
