// The WebGL 2 side of the OpenGL 1.1 subset (gl11/gl11.h): it only
// rasterizes. The pipeline (pipeline.cpp) hands it triangles whose vertices
// are already transformed, lit and fogged, in clip coordinates; smooth
// lines come as thin rectangles of two triangles each, with the distances
// that give every fragment its coverage. What the fixed-function state
// decides beyond the vertices (depth test, blending, colour mask, scissor,
// viewport) is a TRasterState that the backend applies before it draws.
//
// Triangles are gathered, indexed, and drawn in one call when the state
// changes, at a clear, a read, a flush, a finish or a frame's fence. This is the one file of the subset
// that includes the GLES 3 header (Emscripten's WebGL 2 functions).
#pragma once

#include <cstddef>
#include <cstdint>

namespace q3dgl {

// One vertex as WebGL draws it.
struct TRasterVertex {
  float X, Y, Z, W;        // clip coordinates
  std::uint8_t R, G, B, A; // the lit colour, 0..255 (flat shading: the polygon's)
  float Fog;               // linear fog factor before clamping: 1 no fog, 0 all fog colour
  // Coverage of smooth lines, in window pixels: the signed distance across
  // the line and its half extent, then the same along it. A fragment's
  // alpha is scaled by clamp(extent - |distance|, 0, 1) in both directions.
  // Triangles: 0 and a large extent (full coverage).
  float Across, AcrossExtent, Along, AlongExtent;
};

struct TRasterState {
  bool DepthTest = false;
  bool Blend = false;
  unsigned BlendSrc = 1, BlendDst = 0;  // GL_ONE, GL_ZERO
  bool ColorMask[4] = {true, true, true, true};
  bool Scissor = false;
  int ScissorBox[4] = {0, 0, 0, 0};  // x, y from the bottom, width, height
  int Viewport[4] = {0, 0, 0, 0};
  bool Fog = false;
  float FogColor[3] = {0, 0, 0};

  bool operator==(const TRasterState& o) const;
  bool operator!=(const TRasterState& o) const { return !(*this == o); }
};

// Makes the context on the canvas (a CSS selector) and the one program;
// false when the browser gives no WebGL 2 context.
bool CreateContext(const char* canvasSelector);

// The state for the triangles added after it (drawing what was gathered
// under another state first).
void SetState(const TRasterState& state);

// Adds vertices and the triangles over them (three indices into vertices
// a triangle), drawn under the current state.
void AddTriangles(const TRasterVertex* vertices, std::size_t vertexCount, const std::uint32_t* indices,
                  std::size_t indexCount);

// Draws what was gathered.
void DrawPending();

// Clears the colour buffer (to rgba, through the colour mask) and or the
// depth buffer (to 1), within the scissor box when scissor is on.
void Clear(bool color, bool depth, const float rgba[4], const TRasterState& state);

// Reads RGBA bytes of the drawing buffer, rows from the bottom, into out
// with the pack rules given (alignment, row length and skips as
// glPixelStorei's GL_PACK_*).
void ReadPixels(int x, int y, int width, int height, void* out, int alignment, int rowLength, int skipPixels,
                int skipRows);

// A flush sends nothing while drawing is held; a finish, a read and a
// frame's fence release what is held first.
void Flush();
void Finish();

// Holding: draws and clears are kept, in order, instead of sent to WebGL,
// until Release sends them (or a read, a finish or a frame's fence does).
// A browser shows a WebGL canvas again after every task that drew on it:
// drawing held over several animation frames and released in one shows
// one frame for them. HoldDrawing(false) releases, then draws at once.
void HoldDrawing(bool hold);
// Sends what is held; whether anything was.
bool Release();

// A fence after everything drawn so far; whether the GPU has not yet
// reached the fences of the frames it may hold queued.
void MarkFrame();
bool FrameBusy();

}  // namespace q3dgl
