#include "scene/pixels.h"

#include <initializer_list>

namespace quindle {

void DrawPixelRows(int surfaceWidth, int surfaceHeight, int left, int top, int width, int height,
                   const PixelRows& source) {
  if (width <= 0 || height <= 0) return;

  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT | GL_PIXEL_MODE_BIT);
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

  glPixelStorei(GL_UNPACK_ALIGNMENT, source.Alignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, source.RowLength);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, source.SkipPixels);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, source.SkipRows);
  // The picture's rows run top-down, OpenGL's bottom-up: start at the
  // rectangle's top edge and draw downwards.
  glPixelZoom(1.0f, -1.0f);
  // A raster position on the surface's top edge may be clipped away and
  // become invalid: start inside and move it without drawing.
  glRasterPos2i(0, 0);
  glBitmap(0, 0, 0, 0, static_cast<GLfloat>(left), static_cast<GLfloat>(surfaceHeight - top), nullptr);
  glDrawPixels(width, height, source.Format, GL_UNSIGNED_BYTE, source.Data);

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();  // the matrix mode too (GL_TRANSFORM_BIT)
}

}  // namespace quindle
