// The build cycle's surface on a Win32 window, and BuildOnce's host there:
// the full-screen saver form's canvas, or the preview child's device
// context. It owns what the build cycle asks of it: the surface's size, the
// desktop image behind the structure, and the stop and restart requests
// that the window's handlers make while the build pumps messages.
//
// Pixels the run writes other than by drawing (the desktop backdrop, the
// wipe's rows) go through GDI and OpenGL both: with Mesa under Wine GDI and
// OpenGL share one picture, but with a hardware driver and the desktop
// compositor an OpenGL window shows only what OpenGL drew, and the pixel
// format (no PFD_SUPPORT_GDI) leaves GDI drawing on it undefined. For the
// same reason the saved picture is read through OpenGL.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bmp/bmp_file.h"
#include "classlib/graphics.h"
#include "scene/build_cycle.h"

namespace quindle {

// Processes every waiting message of the thread with PeekMessageA,
// TranslateMessage and DispatchMessageA, and returns; a WM_QUIT is taken
// out of the queue like any other message. The preview's pump.
void PumpThreadMessages();

class TWinSurface : public TBuildSurface, public BuildHost {
 public:
  // pump: the owner's message processing (the class library's for a saver
  // form, PumpThreadMessages for the preview); end: how its runs end.
  TWinSurface(std::function<void()> pump, TRunEnd end);

  // The window holding the render context: a canvas on its device context
  // and its size in pixels; null and 0 x 0 once the window is going. The
  // canvas outlives the surface's use.
  void Attach(classlib::TCanvas* canvas, std::uint32_t width, std::uint32_t height);
  // The desktop image behind the structure, or null for a black backdrop.
  void SetDesktopSnapshot(classlib::TBitmap* snapshot) { snapshot_ = snapshot; }

  classlib::TCanvas* Canvas() const { return canvas_; }

  // The window's handlers ask through these.
  void RequestStop() { stop_ = true; }
  void RequestRestart() { restart_ = true; }

  // Writes the window's picture, exactly as it shows it, to a 24-bit BMP of
  // the surface's size, replacing any file of that name, after making the
  // file's folder when it is missing. Read with OpenGL (the front buffer,
  // after glFinish) while a render context is current, which is what the
  // window shows on every driver; from the canvas with GDI only where none
  // is (then OpenGL has drawn nothing either). Throws ESaveError naming the
  // file when it cannot be written.
  void SaveImage(const std::string& path);

  // "<folder of the .scr>\quindle3d.bmp", then
  // "<local application data>\Quindle 3D Screen Saver\quindle3d.bmp" (left
  // out when the system names no such folder). Creates nothing.
  static std::vector<std::string> WallpaperPaths();

  // Whether the backdrop and the wipe's rows are written with GDI as well
  // as with OpenGL. Tests turn it off, to stand for a driver that never
  // shows GDI's pixels on an OpenGL window.
  bool WritesThroughGdi = true;

  // The surface.
  std::uint32_t Width() const override { return width_; }
  std::uint32_t Height() const override { return height_; }
  bool HasDesktop() const override { return snapshot_ != nullptr; }
  void CopyFromSnapshot(const TPixelRect& rect) override;
  void FillBlack(const TPixelRect& rect) override;

  // The host.
  void PumpMessages() override;
  void Sleep(unsigned milliseconds) override;
  bool StopRequested() const override { return stop_; }
  bool RestartRequested() const override { return restart_; }
  void ClearRestartRequest() override { restart_ = false; }
  TRunEnd RunEnd() const override { return end_; }
  // SaveImage at the first of WallpaperPaths that takes the picture, then
  // that file is the desktop wallpaper for this logon (not written to the
  // profile, not broadcast; its result is not tested). Throws the last
  // path's ESaveError when none does.
  void SavePicture() override;

 private:
  // The picture the window shows, read through OpenGL (the front buffer);
  // none without a current context or a size.
  std::optional<TBmpImage> ReadPicture() const;
  // Writes picture to path, or without one the canvas's pixels through GDI;
  // throws ESaveError naming the file when it cannot be written.
  void WriteImage(const std::string& path, const std::optional<TBmpImage>& picture);

  std::function<void()> pump_;
  TRunEnd end_;
  classlib::TCanvas* canvas_ = nullptr;
  std::uint32_t width_ = 0, height_ = 0;
  classlib::TBitmap* snapshot_ = nullptr;
  bool stop_ = false, restart_ = false;
};

// The folder of the running program, without a trailing backslash.
std::string ProgramFolder();

}  // namespace quindle
