#include "scene/pixels.h"

#include <initializer_list>

namespace quindle {

TPixelExactScope::TPixelExactScope(int surfaceWidth, int surfaceHeight) : surfaceHeight_(surfaceHeight) {
  // GL_COLOR_BUFFER_BIT holds the draw buffer and the colour mask,
  // GL_PIXEL_MODE_BIT the read buffer and the zoom, GL_POLYGON_BIT the
  // wireframe setting's polygon mode.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT | GL_PIXEL_MODE_BIT |
               GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  for (GLenum capability : {GL_DEPTH_TEST, GL_LIGHTING, GL_FOG, GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST,
                            GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_DITHER, GL_COLOR_LOGIC_OP, GL_CULL_FACE})
    glDisable(capability);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glViewport(0, 0, surfaceWidth, surfaceHeight);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, surfaceWidth, 0, surfaceHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

TPixelExactScope::~TPixelExactScope() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();  // the matrix mode too (GL_TRANSFORM_BIT)
}

void TPixelExactScope::MoveRasterTo(int x, int yFromTop) const {
  glRasterPos2i(0, 0);
  glBitmap(0, 0, 0, 0, static_cast<GLfloat>(x), static_cast<GLfloat>(surfaceHeight_ - yFromTop), nullptr);
}


void DrawPixelRows(int surfaceWidth, int surfaceHeight, int left, int top, int width, int height,
                   const TPixelRows& source) {
  if (width <= 0 || height <= 0) return;
  TPixelExactScope scope(surfaceWidth, surfaceHeight);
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

void FillBlackRows(int surfaceWidth, int surfaceHeight, int left, int top, int width, int height) {
  if (width <= 0 || height <= 0) return;
  // The clear colour and colour mask (GL_COLOR_BUFFER_BIT), the scissor box
  // and its switch (GL_SCISSOR_BIT, GL_ENABLE_BIT).
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT | GL_ENABLE_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(left, surfaceHeight - (top + height), width, height);  // OpenGL rows count from the bottom
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glPopAttrib();
}

std::vector<unsigned char> ReadFrontBuffer(int width, int height) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
  glFinish();
  glPushAttrib(GL_PIXEL_MODE_BIT);  // the read buffer
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadBuffer(GL_FRONT);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPopClientAttrib();
  glPopAttrib();
  std::vector<unsigned char> bgr(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = &rgba[static_cast<std::size_t>(height - 1 - y) * width * 4];  // GL row 0 is the bottom
    unsigned char* dst = &bgr[static_cast<std::size_t>(y) * width * 3];
    for (int x = 0; x < width; ++x, src += 4, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  return bgr;
}

}  // namespace quindle
