#include "scene/pixels.h"

#include <initializer_list>

namespace quindle {
namespace {

// The state under which raster operations put pixels 1:1 at whole window
// positions, past every fragment operation the scene may have left on: set
// for the scope's life and restored, matrices and matrix mode included.
class PixelExactScope {
 public:
  PixelExactScope(int surfaceWidth, int surfaceHeight) : surfaceHeight_(surfaceHeight) {
    // GL_COLOR_BUFFER_BIT holds the draw buffer, GL_PIXEL_MODE_BIT the read
    // buffer and the zoom.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT | GL_PIXEL_MODE_BIT |
                 GL_COLOR_BUFFER_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    for (GLenum capability : {GL_DEPTH_TEST, GL_LIGHTING, GL_FOG, GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST,
                              GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_DITHER, GL_COLOR_LOGIC_OP})
      glDisable(capability);
    glViewport(0, 0, surfaceWidth, surfaceHeight);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, surfaceWidth, 0, surfaceHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
  }
  ~PixelExactScope() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();  // the matrix mode too (GL_TRANSFORM_BIT)
  }
  PixelExactScope(const PixelExactScope&) = delete;
  PixelExactScope& operator=(const PixelExactScope&) = delete;

  // Puts the raster position at column x and row y (counted from the top)
  // of the surface, which may be its very edge: a raster position set there
  // may be clipped away and become invalid, so it starts inside and moves
  // without drawing.
  void MoveRasterTo(int x, int yFromTop) const {
    glRasterPos2i(0, 0);
    glBitmap(0, 0, 0, 0, static_cast<GLfloat>(x), static_cast<GLfloat>(surfaceHeight_ - yFromTop), nullptr);
  }

 private:
  int surfaceHeight_;
};

}  // namespace

void DrawPixelRows(int surfaceWidth, int surfaceHeight, int left, int top, int width, int height,
                   const PixelRows& source) {
  if (width <= 0 || height <= 0) return;
  PixelExactScope scope(surfaceWidth, surfaceHeight);
  glPixelStorei(GL_UNPACK_ALIGNMENT, source.Alignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, source.RowLength);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, source.SkipPixels);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, source.SkipRows);
  // The picture's rows run top-down, OpenGL's bottom-up: start at the
  // rectangle's top edge and draw downwards.
  glPixelZoom(1.0f, -1.0f);
  scope.MoveRasterTo(left, top);
  glDrawPixels(width, height, source.Format, GL_UNSIGNED_BYTE, source.Data);
}

void CopyBackToFront(int surfaceWidth, int surfaceHeight, int left, int top, int width, int height) {
  if (width <= 0 || height <= 0) return;
  PixelExactScope scope(surfaceWidth, surfaceHeight);
  const int bottom = top + height;  // OpenGL names a rectangle by its lower-left corner
  glReadBuffer(GL_BACK);
  glDrawBuffer(GL_FRONT);
  glPixelZoom(1.0f, 1.0f);
  scope.MoveRasterTo(left, bottom);
  glCopyPixels(left, surfaceHeight - bottom, width, height, GL_COLOR);
}

}  // namespace quindle
