// The OpenGL context on a window (WGL): Windows only.
#pragma once

#include <windows.h>

namespace quindle {

// The only pixel format the saver asks for: draw to window, OpenGL, RGBA,
// 24 colour bits, 32 depth bits, single-buffered (drawing goes straight to
// the visible front buffer). Channel bits, shifts, accumulation, stencil and
// aux buffers are left to the platform (0).
extern const PIXELFORMATDESCRIPTOR RequestedPixelFormat;

// Sets the pixel format on dc, creates the context and makes it current;
// returns it, or null where the display offers no such format (an X server
// without GLX under Wine): later OpenGL calls then draw nothing, and the
// window runs all the same. Several windows of one thread may each have
// one (the saver form and its monitor screens): whoever draws makes its own
// current first (TWinSurface::MakeCurrent). dc stays the caller's.
HGLRC CreateRenderContext(HDC dc);

// Deletes context (the current one, or null when none could be made:
// deleting it leaves no context current on the thread), then releases dc,
// the device context of window that CreateRenderContext was given, whether
// or not a context was made on it.
void ReleaseRenderContext(HWND window, HDC dc, HGLRC context);

// A render context on a window's device context, current once it is made
// (and for the object's life where it is the thread's only one): it gets
// the DC, makes the context on it (or none, see CreateRenderContext) and
// gives back exactly what it got, the DC in every case. The window outlives the object, or is destroyed under it (then the
// release finds nothing left to give back).
class TWindowRenderContext {
 public:
  explicit TWindowRenderContext(HWND window);
  ~TWindowRenderContext();
  TWindowRenderContext(const TWindowRenderContext&) = delete;
  TWindowRenderContext& operator=(const TWindowRenderContext&) = delete;

  HDC Dc() const { return dc_; }
  // Null when no context could be made.
  HGLRC Context() const { return context_; }

 private:
  HWND window_;
  HDC dc_;
  HGLRC context_;
};

}  // namespace quindle
