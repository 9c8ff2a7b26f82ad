// A drawing surface with no window on screen, for the tests and for
// quindle-grow --image: an OpenGL context of its own (OSMesa natively,
// see offscreen_*.cpp for Windows) that a run draws into exactly as into a
// saver window. It is BuildOnce's host too, with the window's services
// recorded rather than performed: pumps call a hook (where a test plays the
// window's handlers: a stop, a restart), sleeps are counted, not slept, the
// saved picture and the wallpaper are noted. The desktop image is a picture
// in memory.
//
// Pixel coordinates are those of a window: (0, 0) is the top-left pixel.
// One surface at a time: it makes its context current when it is made.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bmp/bmp_file.h"
#include "scene/build_cycle.h"
#include "settings/config_record.h"

namespace quindle {

struct TOffscreenContext;  // the platform's context and buffer

class TOffscreenSurface : public TBuildSurface, public BuildHost {
 public:
  // Largest side accepted, in pixels.
  static constexpr int MaxSide = 8192;

  // What the surface was asked to do, in order.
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

  // Settings a test or tool gives the surface, and the requests its
  // window's handlers would make.
  // Plays a full-screen saver window: runs finish (save, hold, wipe) and
  // the desktop image is the backdrop. Otherwise a preview.
  bool SaverForm = false;
  bool Stop = false;                   // StopRequested()
  bool Restart = false;                // RestartRequested(); cleared by every run's start
  quindle::TBmpImage Snapshot;         // the desktop image; parts beyond it copy as black
  std::vector<std::string> Paths;      // SavePicture writes the first
  std::function<void()> OnPump;        // called on every PumpMessages()

  // What happened.
  std::vector<Event> Trace;
  std::vector<std::string> Wallpapers;  // every path SavePicture made the wallpaper
  std::vector<TDamage> Presented;       // what every Present was given
  int Count(Call call) const;

  // The picture as the window would show it (all drawing finished first).
  quindle::TBmpImage Picture();
  ColorRef Pixel(int x, int y);  // COLORREF of one pixel; 0 outside

  // Writes Picture() as a 24-bit BMP; ESaveError naming the file otherwise.
  void SaveImage(const std::string& path);

  // The surface.
  std::uint32_t Width() const override { return static_cast<std::uint32_t>(width_); }
  std::uint32_t Height() const override { return static_cast<std::uint32_t>(height_); }
  bool HasDesktop() const override { return SaverForm; }
  void CopyFromSnapshot(const TPixelRect& rect) override;
  void FillBlack(const TPixelRect& rect) override;
  void Present(const TDamage& changed) override;

  // The host.
  void PumpMessages() override;
  void Sleep(unsigned milliseconds) override;
  bool StopRequested() const override { return Stop; }
  bool RestartRequested() const override { return Restart; }
  void ClearRestartRequest() override { Restart = false; }
  TRunEnd RunEnd() const override { return {SaverForm}; }
  // SaveImage at the first of Paths (ESaveError when there is none), then
  // that path is the wallpaper.
  void SavePicture() override;

 private:
  // Writes top-down RGB rows (3 bytes a pixel) into the colour buffer at
  // window rectangle [left, right) x [top, bottom), past all of the scene's
  // OpenGL state, and leaves that state as it was.
  void PutRows(int left, int top, int right, int bottom, const std::vector<unsigned char>& rgb);

  int width_, height_;
  std::string error_;
  std::unique_ptr<TOffscreenContext> context_;
};

}  // namespace quindle
