// The build cycle: one call of BuildOnce is the whole life of one structure
// on screen. It resolves the run's random choices, sets up the scene, grows
// the structure node by node (drawing and flushing each node at once and
// pumping window messages after it), and, while a saver window exists, saves
// the finished picture as the wallpaper when asked, holds it five seconds and
// wipes it. Portable: OpenGL and GLU only, no windows.h. Everything the run
// needs of the window it draws on comes through BuildSurface; the settings
// are handed to it, once per run.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/growth.h"
#include "scene/run.h"
#include "scene/scene_settings.h"

namespace quindle {

// Raised by BuildSurface::SaveImage when the picture cannot be written.
class ESaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The surface a run draws on and the services of its window. The
// implementations own what they report: the size, and whether a stop or a
// restart was asked for (set by the window's own handlers, which run inside
// PumpMessages). Win32 implementations in host/, an X11 one in linux/, an
// offscreen one for tests and quindle-grow --image.
class BuildSurface {
 public:
  virtual ~BuildSurface() = default;

  // The surface's size in pixels.
  virtual std::uint32_t Width() const = 0;
  virtual std::uint32_t Height() const = 0;

  // Input on the saver window, or the preview's window going away: the run
  // ends after its current node, without save, hold or wipe.
  virtual bool StopRequested() const = 0;
  // A repaint of the preview: the run ends after its current node and the
  // next one starts. Cleared by BuildOnce at the start of every run.
  virtual bool RestartRequested() const = 0;
  virtual void ClearRestartRequest() = 0;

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

// One run with the given settings, growing into growth's store. Requires a
// current render context on the surface's window. Must not be entered
// again while it runs. When no wallpaper path can be written the run ends
// there (no wallpaper, hold or wipe) and the last ESaveError propagates.
// Returns the run's values.
TRunValues BuildOnce(BuildSurface& surface, TGrowth& growth, const TSceneSettings& settings);

// The end-of-run interlaced wipe: even rows from the top down, odd rows from
// the bottom up, one of each per step, H div 2 + 1 steps, each starting with
// a message pump (a stop request ends it at once) and ending with a 1 ms
// sleep. Rows go black (clearScreen) or show the desktop image again.
void WipeScreen(BuildSurface& surface, bool clearScreen);

}  // namespace quindle
