// The build cycle's surface on an X11 window (TGlxWindow), and the loop that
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
enum class TSaverEnd {
  Signal,      // SIGTERM or SIGINT
  WindowGone,  // the window was destroyed under it
  Input,       // a key, a click or the close button on a window of our own
};

// How the picture reaches the screen: each step's change is gathered, and
// copied out only where it changed (a node's projected bounds, the whole
// window where the picture as a whole changed: a run's start, the wipe's
// rows); the nodes drawn within one display frame (about 16 ms) share one
// copy, and whatever must be seen before a wait (the run's last node, every
// hold tick and wipe step) is copied before it. Where the copies are made on
// a thread of their own, the drawing goes on while they are made, and every
// wait, pause and phase first waits until they are on the screen.
class TX11Surface : public TBuildSurface {
 public:
  // verbose: one line on stderr for each phase of each structure.
  TX11Surface(TGlxWindow& window, bool verbose);
  // --fps: the rates drawn over the picture (fps_overlay.h).
  void ShowRates() { fps_.emplace(); }
  // --delay: a pause after each node, in microseconds.
  void SetNodeDelay(unsigned long microseconds) { nodeDelay_ = microseconds; }

  std::uint32_t Width() const override { return width_; }
  std::uint32_t Height() const override { return height_; }
  unsigned DrawBuffer() override;
  // No desktop image on X: the rectangle turns black.
  void CopyFromSnapshot(const TPixelRect& rect) override { FillBlack(rect); }
  void FillBlack(const TPixelRect& rect) override;
  // Copies the rectangles out of the kept back buffer (or flushes the
  // front), and counts a frame for the rates. With the rates shown, a copy
  // out of the kept back buffer leaves their box out (they lie over the
  // picture, never in it); on the front buffer they are drawn again over
  // what was drawn across them.
  void Present(const TDamage& changed) override;

  // Grows structures one after another into growth until the saver ends,
  // taking each run's steps itself; the record is used as the saver's
  // (ClearScreen on, SaveWallpaper off).
  TSaverEnd Run(const TConfiguration& record, TGrowth& growth);

 private:
  // Window events (never waiting), then the stop check: a signal, the window
  // gone, input on our own window; a new size asks for a new run. New rates
  // about once a second, and the rates again over a picture put back.
  void Poll();
  // Sleeps, cut short by a stop signal.
  void Sleep(unsigned milliseconds);
  // One run's steps, until it is done, stopped or restarted.
  void RunSteps(TBuildRun& run, const TGrowth& growth);
  void Report(const char* what);

  TGlxWindow& window_;
  bool verbose_;
  std::uint32_t width_ = 1, height_ = 1;
  int structure_ = 0;
  bool restart_ = false;  // a new size: this run ends, the next one starts at once
  bool ended_ = false;
  TSaverEnd end_ = TSaverEnd::Signal;
  std::optional<TFpsOverlay> fps_;
  unsigned long nodeDelay_ = 0;
};

}  // namespace quindle
