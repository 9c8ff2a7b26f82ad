// What a step changed on a surface: rectangles of pixels, kept few and
// apart. Portable, no OpenGL.
#pragma once

namespace quindle {

// A rectangle of surface pixels, [Left, Right) x [Top, Bottom), rows counted
// from 0 at the top. Empty when Right <= Left or Bottom <= Top.
struct TPixelRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;

  bool Empty() const { return Right <= Left || Bottom <= Top; }
  // The smallest rectangle holding both; an empty one adds nothing.
  TPixelRect Union(const TPixelRect& other) const;
  // The part inside [0, width) x [0, height).
  TPixelRect Clipped(int width, int height) const;
  bool operator==(const TPixelRect& other) const;
};

// The parts of a surface that changed: rectangles, kept apart where one
// rectangle for two would cover more than both, so that showing them copies
// little more than what was drawn (a node here, one there, the pieces of a
// slanting link; the wipe's top and bottom rows). Beyond Capacity a new
// rectangle joins the one it enlarges least: each rectangle is one copy to
// the screen, and a copy costs more for being one (a round trip to the X
// server) than for its pixels, so a few do best (bench/linux).
class TDamage {
 public:
  static constexpr int Capacity = 8;

  TDamage() = default;
  TDamage(const TPixelRect& rect) { Add(rect); }  // NOLINT: one rectangle is a damage

  // Adds a rectangle (an empty one adds nothing); it joins every part that
  // one rectangle for both covers no more pixels than the two apart.
  void Add(const TPixelRect& rect);
  void Add(const TDamage& other);
  void Clear() { count_ = 0; }

  bool Empty() const { return count_ == 0; }
  int Count() const { return count_; }
  const TPixelRect* begin() const { return rects_; }
  const TPixelRect* end() const { return rects_ + count_; }
  // The smallest rectangle holding every part.
  TPixelRect Bounds() const;
  // Pixels covered, counting overlaps once per rectangle.
  long long Area() const;

 private:
  TPixelRect rects_[Capacity];
  int count_ = 0;
};

}  // namespace quindle
