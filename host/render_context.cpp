#include "host/render_context.h"

namespace quindle {

const PIXELFORMATDESCRIPTOR RequestedPixelFormat = {
    sizeof(PIXELFORMATDESCRIPTOR),            // nSize: 40
    1,                                        // nVersion
    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL,  // dwFlags 0x24: single-buffered
    PFD_TYPE_RGBA,                            // iPixelType
    24,                                       // cColorBits
    0, 0, 0, 0, 0, 0,                         // cRedBits .. cBlueShift
    0, 0,                                     // cAlphaBits, cAlphaShift
    0, 0, 0, 0, 0,                            // cAccumBits .. cAccumAlphaBits
    32,                                       // cDepthBits
    0,                                        // cStencilBits
    0,                                        // cAuxBuffers
    PFD_MAIN_PLANE,                           // iLayerType
    0,                                        // bReserved
    0, 0, 0,                                  // dwLayerMask, dwVisibleMask, dwDamageMask
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR is 40 bytes");

HGLRC CreateRenderContext(HDC dc) {
  const int format = ChoosePixelFormat(dc, &RequestedPixelFormat);
  SetPixelFormat(dc, format, &RequestedPixelFormat);
  const HGLRC context = wglCreateContext(dc);
  wglMakeCurrent(dc, context);
  return context;
}

void ReleaseRenderContext(HWND window, HDC dc, HGLRC context) {
  if (context != nullptr) wglDeleteContext(context);
  ReleaseDC(window, dc);
}

TWindowRenderContext::TWindowRenderContext(HWND window)
    : window_(window), dc_(GetDC(window)), context_(CreateRenderContext(dc_)) {}

TWindowRenderContext::~TWindowRenderContext() { ReleaseRenderContext(window_, dc_, context_); }

}  // namespace quindle
