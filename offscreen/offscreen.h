// A drawing surface with no window on screen, for the tests and for
// quindle-grow --image: an OpenGL context of its own (OSMesa natively,
// see offscreen_*.cpp for Windows) that a run draws into exactly as into a
// saver window, with the desktop image a picture in memory; and the step
// driver's platform for it: no window, so no events and no input, and a
// clock that only its sleeps move (a picture needs no waiting).
//
// Pixel coordinates are those of a window: (0, 0) is the top-left pixel.
// A surface makes its context current when it is made, and again when the
// driver takes a step on it (MakeCurrent): several can take turns.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bmp/bmp_file.h"
#include "scene/build_cycle.h"
#include "scene/step_driver.h"
#include "settings/config_record.h"

namespace quindle {

struct TOffscreenContext;  // the platform's context and buffer

class TOffscreenSurface : public TBuildSurface {
 public:
  // Largest side accepted, in pixels.
  static constexpr int MaxSide = 8192;

  // What a recorded run did, in order: the surface records its pixel
  // writes and saves; a recording platform (tests/support) its pumps,
  // sleeps and wallpapers, into the same Trace.
  enum class Call { Pump, Sleep, BlackLine, SnapshotStrip, Save, Wallpaper };
  struct Event {
    Call call;
    int value;  // Sleep: milliseconds; BlackLine, SnapshotStrip: the row (top); else 0
  };

  TOffscreenSurface(int width, int height);
  ~TOffscreenSurface() override;
  TOffscreenSurface(const TOffscreenSurface&) = delete;
  TOffscreenSurface& operator=(const TOffscreenSurface&) = delete;

  // False when no context could be made; Error() then says why, and nothing
  // else of the surface may be used.
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  // Plays a full-screen saver window's surface: the desktop image is the
  // backdrop (unless ClearScreen). Otherwise black, as in a preview.
  bool Desktop = false;
  quindle::TBmpImage Snapshot;  // the desktop image; parts beyond it copy as black

  // What happened.
  std::vector<Event> Trace;
  std::vector<TDamage> Presented;  // what every Present was given
  int Count(Call call) const;

  // The picture as the window would show it (all drawing finished first).
  quindle::TBmpImage Picture();
  ColorRef Pixel(int x, int y);  // COLORREF of one pixel; 0 outside

  // Writes Picture() as a 24-bit BMP; ESaveError naming the file otherwise.
  void SaveImage(const std::string& path);

  // The surface.
  std::uint32_t Width() const override { return static_cast<std::uint32_t>(width_); }
  std::uint32_t Height() const override { return static_cast<std::uint32_t>(height_); }
  bool HasDesktop() const override { return Desktop; }
  void CopyFromSnapshot(const TPixelRect& rect) override;
  void FillBlack(const TPixelRect& rect) override;
  void Present(const TDamage& changed) override;
  void MakeCurrent() override;

 private:
  // Writes top-down RGB rows (3 bytes a pixel) into the colour buffer at
  // window rectangle [left, right) x [top, bottom), past all of the scene's
  // OpenGL state, and leaves that state as it was.
  void PutRows(int left, int top, int right, int bottom, const std::vector<unsigned char>& rgb);

  int width_, height_;
  std::string error_;
  std::unique_ptr<TOffscreenContext> context_;
};

// The driver's platform for offscreen runs: nothing to pump, no input, and
// a clock that starts at 0 and moves only by its sleeps, so a finishing run
// holds and wipes at once. Save nothing: an offscreen run saves no
// wallpaper (ESaveError).
class TOffscreenPlatform : public TStepPlatform {
 public:
  // A tool's stop: the run takes no further step (a frame that could not be
  // written).
  bool Stop = false;
  // Called after every step with what it did, the lane's node store holding
  // its newest node (quindle-grow's frames and printed nodes).
  std::function<void(TStepLane&, const TBuildStep&)> OnStep;

  double Now() override { return clock_; }
  void SleepUntil(double at) override;
  void Pump() override {}
  bool StopRequested() override { return Stop; }
  void SavePicture(TStepLane& lane) override;
  void StepShown(TStepLane& lane, const TBuildStep& step) override;

 protected:
  double clock_ = 0;  // seconds
};

}  // namespace quindle
