// The offscreen context on Windows: OpenGL drawing into a DIB section
// (PFD_DRAW_TO_BITMAP), which needs no window and no display. Windows serves
// it with its generic OpenGL 1.1 implementation, Wine with Mesa; both offer
// everything the scene draws with.
#include "scene/gl.h"
#include "offscreen/offscreen_context.h"

namespace quindle {

namespace {

struct TDibOffscreen : TOffscreenContext {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  HGLRC context = nullptr;
  void MakeCurrent() override { wglMakeCurrent(dc, context); }
  ~TDibOffscreen() override {
    if (context) {
      if (wglGetCurrentContext() == context) wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(context);
    }
    if (dc && oldBitmap) SelectObject(dc, oldBitmap);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
};

}  // namespace

std::unique_ptr<TOffscreenContext> CreateOffscreenContext(int width, int height, std::string& error) {
  auto result = std::make_unique<TDibOffscreen>();
  result->dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, like OpenGL's rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  if (result->dc) result->bitmap = CreateDIBSection(result->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!result->bitmap) {
    error = "cannot make an offscreen bitmap of that size";
    return nullptr;
  }
  result->oldBitmap = SelectObject(result->dc, result->bitmap);

  PIXELFORMATDESCRIPTOR format = {};
  format.nSize = sizeof format;
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL | PFD_SUPPORT_GDI;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 32;
  format.cDepthBits = 32;  // as the saver's window asks; the platform gives what it has
  format.iLayerType = PFD_MAIN_PLANE;
  const int index = ChoosePixelFormat(result->dc, &format);
  if (index == 0 || !SetPixelFormat(result->dc, index, &format)) {
    error = "no OpenGL pixel format for drawing into a bitmap";
    return nullptr;
  }
  result->context = wglCreateContext(result->dc);
  if (!result->context || !wglMakeCurrent(result->dc, result->context)) {
    error = "cannot make an OpenGL context for drawing into a bitmap";
    return nullptr;
  }
  return result;
}

}  // namespace quindle
