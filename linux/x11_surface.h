// The build cycle's surface on an X11 window (TGlxWindow), and the loop that
// grows one structure after another on it until something ends the saver:
// the driver side of the host (the steps, the window's events, the stop,
// --delay, --verbose). What reaches the screen, and when, is the
// presenter's (x11_presenter.h); the loop only hands it each step's changes
// (Present), waits for it before every wait and every phase it tells
// (WaitShown), and passes it the window's events. The surface owns what the
// build cycle asks of it: the size (the window's at the start of each run)
// and the stop and restart requests.
//
// On X the program is the full-screen saver itself (xscreensaver or another
// locker makes and covers the screen with the window; a window of our own is
// for looking): every run holds and wipes. There is no desktop image, so it
// draws on black (ClearScreen on), and it never saves a wallpaper.
#pragma once

#include <cstdint>

#include "linux/glx_window.h"
#include "linux/x11_presenter.h"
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

// Each step's change is gathered and presented at most once per display
// frame (about 16 ms): the nodes drawn within one frame share one copy, and
// whatever must be seen before a wait (the run's last node, every hold tick
// and wipe step) is presented before it.
class TX11Surface : public TBuildSurface {
 public:
  // verbose: one line on stderr for each phase of each structure.
  TX11Surface(TGlxWindow& window, TX11Presenter& presenter, bool verbose);
  // --delay: a pause after each node, in microseconds.
  void SetNodeDelay(unsigned long microseconds) { nodeDelay_ = microseconds; }

  std::uint32_t Width() const override { return width_; }
  std::uint32_t Height() const override { return height_; }
  unsigned DrawBuffer() override { return presenter_.DrawBuffer(); }
  // No desktop image on X: the rectangle turns black.
  void CopyFromSnapshot(const TPixelRect& rect) override { FillBlack(rect); }
  void FillBlack(const TPixelRect& rect) override;
  void Present(const TDamage& changed) override { presenter_.Present(changed); }
  void WaitShown() override { presenter_.WaitShown(); }

  // Grows structures one after another into growth until the saver ends,
  // taking each run's steps itself; the record is used as the saver's
  // (ClearScreen on, SaveWallpaper off).
  TSaverEnd Run(const TConfiguration& record, TGrowth& growth);

 private:
  // Window events (never waiting), handed to the presenter, then the stop
  // check: a signal, the window gone, input on our own window; a new size
  // asks for a new run.
  void Poll();
  // Sleeps once what was presented is on the screen, cut short by a stop
  // signal.
  void Sleep(std::uint64_t microseconds);
  // One run's steps, until it is done, stopped or restarted.
  void RunSteps(TBuildRun& run, const TGrowth& growth);
  void Report(const char* what);

  TGlxWindow& window_;
  TX11Presenter& presenter_;
  bool verbose_;
  std::uint32_t width_ = 1, height_ = 1;
  int structure_ = 0;
  bool restart_ = false;  // a new size: this run ends, the next one starts at once
  bool ended_ = false;
  TSaverEnd end_ = TSaverEnd::Signal;
  unsigned long nodeDelay_ = 0;
};

}  // namespace quindle
