// The build cycle's surface on a Win32 window: the full-screen saver form's
// canvas, or the preview child's device context. It owns what the build
// cycle asks of it: the surface's size, and the stop and restart requests
// that the window's handlers make while the build pumps messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/graphics.h"
#include "scene/build_cycle.h"

namespace quindle {

class TfrmMain;

class TWinSurface : public BuildSurface {
 public:
  // The window holding the render context: a canvas on its device context
  // and its size in pixels. The canvas outlives the surface's use.
  void Attach(classlib::TCanvas* canvas, std::uint32_t width, std::uint32_t height);
  // The saver form drawn on while it is open (desktop backdrop, save, hold,
  // wipe, the class library's message processing), with the desktop image it
  // took; null for the preview, and once the form has closed.
  void SetSaverForm(TfrmMain* form, classlib::TBitmap* desktopSnapshot);

  classlib::TCanvas* Canvas() const { return canvas_; }

  // The window's handlers ask through these.
  void RequestStop() { stop_ = true; }
  void RequestRestart() { restart_ = true; }

  std::uint32_t Width() const override { return width_; }
  std::uint32_t Height() const override { return height_; }
  bool StopRequested() const override { return stop_; }
  bool RestartRequested() const override { return restart_; }
  void ClearRestartRequest() override { restart_ = false; }
  bool SaverFormExists() override { return saverForm_ != nullptr; }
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

 private:
  classlib::TCanvas* canvas_ = nullptr;
  std::uint32_t width_ = 0, height_ = 0;
  TfrmMain* saverForm_ = nullptr;
  classlib::TBitmap* snapshot_ = nullptr;
  bool stop_ = false, restart_ = false;
};

// The folder of the running program, without a trailing backslash.
std::string ProgramFolder();

}  // namespace quindle
