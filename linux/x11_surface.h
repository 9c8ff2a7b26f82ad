// The build cycle's surface on an X11 window (GlxWindow), and the loop that
// grows one structure after another on it until something ends the saver.
// The surface owns what the build cycle asks of it: the size (the window's
// at the start of each run) and the stop and restart requests.
//
// On X the program is the full-screen saver itself (xscreensaver or another
// locker makes and covers the screen with the window; a window of our own is
// for looking): every run holds and wipes. There is no desktop image, so it
// draws on black (ClearScreen on), and it never saves a wallpaper.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <cstdint>

#include "linux/fps_overlay.h"
#include "linux/glx_window.h"
#include "scene/build_cycle.h"
#include "scene/growth.h"
#include "settings/config_record.h"

namespace quindle {

// Why the saver stopped.
enum class SaverEnd {
  Signal,      // SIGTERM or SIGINT
  WindowGone,  // the window was destroyed under it
  Input,       // a key, a click or the close button on a window of our own
};

class X11Surface : public BuildSurface {
 public:
  // verbose: one line on stderr for each phase of each structure.
  X11Surface(GlxWindow& window, bool verbose);
  // --fps: the rates drawn over the picture (fps_overlay.h).
  void ShowRates() { fps_.emplace(); }
  // --delay: a pause after each node, in microseconds.
  void SetNodeDelay(unsigned long microseconds) { nodeDelay_ = microseconds; }

  std::uint32_t Width() const override { return width_; }
  std::uint32_t Height() const override { return height_; }
  // A stop ends the saver; a new size ends the run (hold and wipe, which
  // look at the stop request only, included) and starts the next one.
  bool StopRequested() const override { return ended_ || restart_; }
  bool RestartRequested() const override { return restart_; }
  void ClearRestartRequest() override { restart_ = false; }
  bool SaverFormExists() override { return true; }
  // Window events (never waiting), then the stop check: a signal, the window
  // gone, input on our own window. A new size restarts the run.
  void PumpMessages() override;
  // Sleeps, cut short by a stop signal.
  void Sleep(unsigned milliseconds) override;
  // No desktop image on X: the rectangle turns black.
  void CopyFromSnapshot(int left, int top, int right, int bottom) override;
  void DrawBlackLine(int x0, int x1, int y) override;
  // Never asked for: the saver's settings have SaveWallpaper off on X.
  void SaveImage(const std::string& path) override;
  void SetWallpaper(const std::string&) override {}
  std::vector<std::string> WallpaperPaths() override { return {}; }
  unsigned DrawBuffer() override;
  // Shows the node just drawn, then pauses for --delay.
  void Present() override;

  // Grows structures one after another into growth until the saver ends;
  // the record is used as the saver's (ClearScreen on, SaveWallpaper off).
  SaverEnd Run(const TConfiguration& record, TGrowth& growth);

 private:
  void Black(int left, int top, int right, int bottom);
  void Report(const char* what);
  // Puts the rectangle (window pixels, rows from the top) of what was drawn
  // on the screen, and counts it as a frame for the rates. With the rates
  // shown, a copy out of the kept back buffer leaves their box out (they lie
  // over the picture, never in it); on the front buffer they are drawn again
  // over what was drawn across them.
  void Show(int left, int top, int width, int height);

  GlxWindow& window_;
  bool verbose_;
  const TGrowth* growth_ = nullptr;  // the run's store, for the report
  std::uint32_t width_ = 1, height_ = 1;
  int structure_ = 0;
  bool holding_ = false, wiping_ = false;
  bool restart_ = false;  // a new size: this run ends, the next one starts at once
  bool ended_ = false;
  SaverEnd end_ = SaverEnd::Signal;
  std::optional<FpsOverlay> fps_;
  unsigned long nodeDelay_ = 0;
};

}  // namespace quindle
