// What changed on a surface since some moment, in square tiles of
// TileSide pixels: for a picture shown through buffers that are filled by
// reading pixels back, where a rectangle more costs one read call and one
// damage request (a few hundred bytes), but a pixel more costs a read, a
// write and the compositor's repaint of it. TDamage keeps eight rectangles
// and joins the rest (fit for X, where each rectangle is a round trip);
// scattered nodes then join into rectangles that cover most of the surface.
// Tiles keep them apart, at most a tile's side off each way.
//
// Portable, no OpenGL and no Wayland. Pixels as TPixelRect counts them:
// columns from the left, rows from the top.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/damage.h"

namespace quindle {

class TTileDamage {
 public:
  static constexpr int TileSide = 32;

  TTileDamage() = default;
  // Nothing changed yet on a surface of width x height pixels.
  TTileDamage(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }

  // The tiles the rectangle touches (clipped to the surface) have changed.
  void Add(const TPixelRect& rect);
  void Add(const TDamage& damage);
  // Every tile the other has (a surface of the same size).
  void Add(const TTileDamage& other);
  void AddWhole();
  void Clear();
  // Takes away every tile the other has (a surface of the same size; of
  // another size: nothing).
  void Remove(const TTileDamage& other);

  bool Empty() const { return count_ == 0; }
  // Changed tiles, and their pixels (edge tiles clipped to the surface).
  int Tiles() const { return count_; }

  // The changed tiles as rectangles that cover them and no other tile, each
  // clipped to the surface: runs of tiles along a row, a run taken down the
  // rows below while they hold the same run. Top to bottom, left to right.
  std::vector<TPixelRect> Rects() const;

 private:
  int width_ = 0, height_ = 0;
  int columns_ = 0, rows_ = 0;
  std::vector<std::uint8_t> tiles_;  // rows_ x columns_, row-major; 1: changed
  int count_ = 0;
};

}  // namespace quindle
