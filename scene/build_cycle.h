// The build cycle: one call of BuildOnce is the whole life of one structure
// on screen. It resolves the run's random choices, sets up the scene, grows
// the structure node by node (drawing and flushing each node at once and
// pumping window messages after it), and, while a saver window exists, saves
// the finished picture as the wallpaper when asked, holds it five seconds and
// wipes it. Portable: OpenGL and GLU only, no windows.h. Everything the run
// needs of the window it draws on comes through BuildSurface.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quindle {

// Size of the drawing surface in pixels; set by the window that owns the
// render context before the first run.
extern std::uint32_t SurfaceWidth;
extern std::uint32_t SurfaceHeight;

// Raised by BuildSurface::SaveImage when the picture cannot be written.
class ESaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The services of the surface's window. One Win32 implementation (host/),
// one X11/GLX implementation (linux/), one offscreen implementation for
// tests and quindle-grow --image.
class BuildSurface {
 public:
  virtual ~BuildSurface() = default;

  // Whether a full-screen saver window exists right now. Asked afresh at
  // every test: the window may close during the run's own message pumping.
  // False throughout the preview: no desktop backdrop, save, hold or wipe.
  virtual bool SaverFormExists() = 0;

  // Processes every waiting window message and returns; never waits.
  virtual void PumpMessages() = 0;

  virtual void Sleep(unsigned milliseconds) = 0;

  // Copies the rectangle [left, right) x [top, bottom) of the desktop image
  // taken before the saver window covered the screen onto the same rectangle
  // of the surface. Parts outside the surface change nothing.
  virtual void CopyFromSnapshot(int left, int top, int right, int bottom) = 0;

  // Draws a black line one pixel wide from (x0, y) to (x1, y) with the
  // surface canvas's pen (MoveTo, LineTo: the end pixel is not drawn).
  virtual void DrawBlackLine(int x0, int x1, int y) = 0;

  // Writes the surface's picture, exactly as the window shows it, to a
  // Windows BMP file of SurfaceWidth x SurfaceHeight pixels, replacing any
  // file of that name. Throws ESaveError when the file cannot be written.
  virtual void SaveImage(const std::string& path) = 0;

  // Makes the file the desktop wallpaper for this logon (not written to the
  // profile, not broadcast). Its result is not tested.
  virtual void SetWallpaper(const std::string& path) = 0;

  // Where the finished picture may be saved, in the order to try: the folder
  // of the program's executable first, then the user's own writable folder.
  virtual std::vector<std::string> WallpaperPaths() = 0;

  // The OpenGL colour buffer the run draws into (a GLenum). By default
  // GL_FRONT: on a single-buffered surface every flush is on screen at
  // once. A surface that keeps its picture in a back buffer that is never
  // swapped answers GL_BACK and copies it out in Present.
  virtual unsigned DrawBuffer();

  // Called after each node's glFlush, so that the node shows before the
  // next one is placed. By default nothing: the front buffer is the screen.
  virtual void Present() {}
};

// One run. Requires a current render context on the surface's window, the
// surface size set and the shared state of the growth generator. Must not be
// entered again while it runs. When no wallpaper path can be written the run
// ends there (no wallpaper, hold or wipe) and the last ESaveError propagates.
void BuildOnce(BuildSurface& surface);

// The end-of-run interlaced wipe: even rows from the top down, odd rows from
// the bottom up, one of each per step, H div 2 + 1 steps, each starting with
// a message pump (a stop request ends it at once) and ending with a 1 ms sleep.
void WipeScreen(BuildSurface& surface);

}  // namespace quindle
