// The build cycle's surface on a Win32 window (the full-screen saver form's
// canvas, or the preview child's device context), and the step driver's
// platform on a Windows thread. The surface owns the surface's size and the
// desktop image behind the structure; the platform owns the stop request
// that the windows' handlers make while the driver pumps messages.
//
// Pixels the run writes other than by drawing (the desktop backdrop, the
// wipe's rows) go through GDI and OpenGL both: with Mesa under Wine GDI and
// OpenGL share one picture, but with a hardware driver and the desktop
// compositor an OpenGL window shows only what OpenGL drew, and the pixel
// format (no PFD_SUPPORT_GDI) leaves GDI drawing on it undefined. For the
// same reason the saved picture is read through OpenGL.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bmp/bmp_file.h"
#include "classlib/graphics.h"
#include "scene/build_cycle.h"
#include "scene/step_driver.h"
#include "settings/on_battery.h"

namespace quindle {

// Processes every waiting message of the thread with PeekMessageA,
// TranslateMessage and DispatchMessageA, and returns; a WM_QUIT is taken
// out of the queue like any other message. The preview's pump.
void PumpThreadMessages();

class TWinSurface : public TBuildSurface {
 public:

  // The window holding the render context: a canvas on its device context
  // and its size in pixels; null and 0 x 0 once the window is going. The
  // canvas outlives the surface's use.
  void Attach(classlib::TCanvas* canvas, std::uint32_t width, std::uint32_t height);
  // The window has a new size (its monitor changed): the surface takes it
  // when the lane's next run starts (TWinPlatform::RunStarting), so that a
  // run keeps one size for its whole life. Ask the lane for a restart.
  void Resize(std::uint32_t width, std::uint32_t height);
  // Takes the size Resize asked for, if any.
  void TakeNewSize();
  // The desktop image behind the structure, or null for a black backdrop.
  // left, top: where the surface's top-left pixel lies in the image (a
  // monitor's place in a picture of the whole virtual screen); whatever of
  // the surface lies outside the image shows black.
  void SetDesktopSnapshot(classlib::TBitmap* snapshot, int left = 0, int top = 0);
  // The render context that MakeCurrent makes current, on dc (the window's
  // own); null: none, MakeCurrent does nothing (a surface whose context is
  // current for its whole life).
  void SetContext(HDC dc, HGLRC context);
  // The part of the picture SavePicture saves, in surface pixels; empty
  // (the default): the whole surface.
  void SetSavedPart(const TPixelRect& part) { savedPart_ = part; }

  classlib::TCanvas* Canvas() const { return canvas_; }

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
  void MakeCurrent() override;

  // SaveImage at the first of WallpaperPaths that takes the picture (its
  // saved part), then that file is the desktop wallpaper for this logon
  // (not written to the profile, not broadcast; its result is not tested).
  // Throws the last path's ESaveError when none does.
  void SavePicture();

 private:
  // The picture the window shows, read through OpenGL (the front buffer);
  // none without a current context or a size. part: the saved part only.
  std::optional<TBmpImage> ReadPicture(bool part) const;
  // Writes picture to path, or without one the canvas's pixels through GDI;
  // throws ESaveError naming the file when it cannot be written.
  void WriteImage(const std::string& path, const std::optional<TBmpImage>& picture);

  classlib::TCanvas* canvas_ = nullptr;
  std::uint32_t width_ = 0, height_ = 0;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> newSize_;
  classlib::TBitmap* snapshot_ = nullptr;
  int snapshotLeft_ = 0, snapshotTop_ = 0;
  HDC dc_ = nullptr;
  HGLRC context_ = nullptr;
  TPixelRect savedPart_;
};

// The step driver's platform on the thread of the windows it draws on.
// Every lane it drives is on a TWinSurface.
//
// It tells the debugger's output (OutputDebugStringA; under Wine
// WINEDEBUG=+debugstr shows it) of every run's start, phases and end, one
// line each: "quindle3d: WxH+X+Y EVENT nodes=N busy=S at=T", the surface's
// window on the screen, the lane's node count, the seconds the lane's own
// steps have taken in this run (drawing, showing and the pumps after them;
// not the waits), and Now(). The benchmarks read these lines.
class TWinPlatform : public TStepPlatform {
 public:
  // pump: the owner's message processing (the class library's for a saver
  // form, PumpThreadMessages for the preview).
  explicit TWinPlatform(std::function<void()> pump) : pump_(std::move(pump)) {}

  // The windows' handlers ask through this: input on the saver, the
  // preview's window going away, a close from outside.
  void RequestStop() { stop_ = true; }

  // Told when the driver has let a lane go (its surface may go now).
  std::function<void(TStepLane&)> OnLaneRemoved;

  // How the runs follow the power source (settings/on_battery.h): the
  // saver form's watch, and what it does for Black (covers every monitor
  // and waits there until the power comes back or a stop); none (the
  // preview in the control panel's little window): always as usual. Asked
  // before every run and after every step; Slower rests after every step
  // here, a sleep that input arriving in the queue ends (the pump after it
  // takes the input). Both outlive the driver's run.
  void FollowPower(TBatteryWatch* watch, std::function<void()> stayBlack) {
    battery_ = watch;
    stayBlack_ = std::move(stayBlack);
  }

  double Now() override;
  // A plain Sleep: messages wait for the pump that follows.
  void SleepUntil(double at) override;
  void Pump() override;
  bool StopRequested() override { return stop_; }
  // Every lane this platform drives has its TWinSurface as its host
  // (TStepLane::SetHost): the hooks reach the surface through it.
  // The lane's TWinSurface::SavePicture (ESaveError: no such host).
  void SavePicture(TStepLane& lane) override;
  // The surface takes the size its window was given (TWinSurface::Resize).
  void RunStarting(TStepLane& lane) override;
  void PhaseBegun(TStepLane& lane, TRunPhase phase) override;
  void StepShown(TStepLane& lane, const TBuildStep& step) override;
  void RunEnded(TStepLane& lane, TRunEndReason reason) override;
  void LaneRemoved(TStepLane& lane) override;

 private:
  void Trace(TStepLane& lane, const char* event);
  // What the power source asks for now; step: the step just shown (Slower
  // rests after it), none before a run.
  void Follow(const TBuildStep* step);

  std::function<void()> pump_;
  TBatteryWatch* battery_ = nullptr;
  std::function<void()> stayBlack_;
  bool stop_ = false;
  double lastMark_ = 0;                  // Now() at the end of the last step, start or sleep
  std::map<const TStepLane*, double> busy_;  // seconds of each lane's steps in its current run
};

// The folder of the running program, without a trailing backslash.
std::string ProgramFolder();

}  // namespace quindle
