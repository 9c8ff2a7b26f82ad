// The OpenGL context on a window (WGL): Windows only.
#pragma once

#include <windows.h>

namespace quindle {

// The only pixel format the saver asks for: draw to window, OpenGL, RGBA,
// 24 colour bits, 32 depth bits, single-buffered (drawing goes straight to
// the visible front buffer).
extern const PIXELFORMATDESCRIPTOR RequestedPixelFormat;

// Sets the pixel format on dc, creates the context and makes it current.
// dc belongs to the context from now on; ReleaseRenderContext releases it.
void CreateRenderContext(HDC dc);

// Releases window's DC that is current for OpenGL and deletes the context.
void ReleaseRenderContext(HWND window);

}  // namespace quindle
