// Pixels put onto the drawing surface through OpenGL itself, for what the
// build cycle copies rather than draws (the desktop backdrop and wipe
// strips). Drawn through OpenGL so that they become part of its picture:
// Mesa keeps a picture of its own and puts it on the window or buffer at
// every flush, which paints over pixels written any other way.
#pragma once

#include <vector>

#include "scene/gl.h"

namespace quindle {

// The state under which raster operations and 2-D drawing put pixels 1:1
// at whole window positions, past every fragment operation the scene may
// have left on (depth, lighting, fog, blending, culling, wireframe), under
// an orthographic projection of the surface in pixels (rows from the
// bottom, as OpenGL counts them): set for the scope's life and restored,
// matrices, matrix mode, draw and read buffers and pixel storage included.
class TPixelExactScope {
 public:
  TPixelExactScope(int surfaceWidth, int surfaceHeight);
  ~TPixelExactScope();
  TPixelExactScope(const TPixelExactScope&) = delete;
  TPixelExactScope& operator=(const TPixelExactScope&) = delete;

  // Puts the raster position at column x and row y (counted from the top)
  // of the surface, which may be its very edge: a raster position set there
  // may be clipped away and become invalid, so it starts inside and moves
  // without drawing.
  void MoveRasterTo(int x, int yFromTop) const;

 private:
  int surfaceHeight_;
};

// A picture in memory, rows top-down, three bytes a pixel.
struct TPixelRows {
  const void* Data;   // first byte of the picture's top row
  GLenum Format;      // GL_RGB or GL_BGR_EXT
  int RowLength;      // pixels in one row of the picture
  int Alignment;      // 1 or 4: each row starts on a multiple of this many bytes
  int SkipPixels = 0; // the rectangle's left column within the picture
  int SkipRows = 0;   // the rectangle's top row within the picture
};

// Draws width x height pixels of source at (left, top) of a surface of
// surfaceWidth x surfaceHeight pixels (rows counted from the top), 1:1,
// into the current draw buffer, under a projection of its own with depth
// test, lighting, fog, blending and texturing off. Every state it changes is
// restored. The caller clips the rectangle to the surface.
void DrawPixelRows(int surfaceWidth, int surfaceHeight, int left, int top, int width, int height,
                   const TPixelRows& source);

// Writes black into width x height pixels at (left, top) of the current
// draw buffer of a surface of surfaceWidth x surfaceHeight pixels (rows from
// the top): a clear of the colour buffer cut to the rectangle, so that no
// state the scene left on (depth, blending, fog) takes part. Every state it
// changes is restored. The caller clips the rectangle to the surface.
void FillBlackRows(int surfaceWidth, int surfaceHeight, int left, int top, int width, int height);

// The whole front buffer of a width x height surface as it shows it, after
// every command has finished (glFinish): rows top-down, three bytes a pixel
// in the order B, G, R, no padding.
std::vector<unsigned char> ReadFrontBuffer(int width, int height);

}  // namespace quindle
