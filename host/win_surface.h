// The drawing surface of the saver's windows, and the build cycle's services
// on it (Win32): the full-screen form's canvas or the preview child's DC,
// the desktop image taken before the saver covered the screen, the message
// pump, the wallpaper file and setting.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "classlib/graphics.h"
#include "scene/build_cycle.h"

namespace quindle {

// A canvas on the window that holds the render context: the saver form's
// own Canvas, or a canvas on the preview child's DC. Null between windows.
extern classlib::TCanvas* SurfaceCanvas;

// The screen as it was before the saver form covered it (unless ClearScreen).
// Created empty (0 x 0) at start-up, lives until the process ends.
extern std::unique_ptr<classlib::TBitmap> DesktopSnapshot;

// The build cycle's services for the saver form and the preview window.
class WinSurface : public BuildSurface {
 public:
  bool SaverFormExists() override;
  // The class library's processing while a saver form exists (dialog keys,
  // timers, release requests); otherwise a plain PeekMessageA loop that
  // also takes a WM_QUIT out of the queue like any other message.
  void PumpMessages() override;
  void Sleep(unsigned milliseconds) override;
  void CopyFromSnapshot(int left, int top, int right, int bottom) override;
  void DrawBlackLine(int x0, int x1, int y) override;
  // The saver form's SaveImage, after making the file's folder when it is
  // missing; ESaveError when there is no saver form.
  void SaveImage(const std::string& path) override;
  void SetWallpaper(const std::string& path) override;
  // "<folder of the .scr>\quindle3d.bmp", then
  // "<local application data>\Quindle 3D Screen Saver\quindle3d.bmp" (left
  // out when the system names no such folder). Creates nothing.
  std::vector<std::string> WallpaperPaths() override;
};

// The one surface object, used by the saver form and the preview.
extern WinSurface Surface;

// The folder of the running program, without a trailing backslash.
std::string ProgramFolder();

}  // namespace quindle
