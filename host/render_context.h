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
// returns it (the window's owner keeps it: one context at a time in a
// process, which runs either the saver window or the preview). dc belongs
// to the context from now on; ReleaseRenderContext releases it. No result is
// tested: without a context later OpenGL calls draw nothing.
HGLRC CreateRenderContext(HDC dc);

// Releases window's DC that is current for OpenGL and deletes context
// (still current: deleting it leaves no context current on the thread).
void ReleaseRenderContext(HWND window, HGLRC context);

}  // namespace quindle
