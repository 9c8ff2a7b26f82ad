// The covers of the full-screen saver: one plain black window over each
// monitor but the primary, so that no other monitor shows the live desktop
// while the saver runs on the primary.
//
// The saver form owns them (TfrmMain::Covers): it makes them once its own
// set-up is done, makes them again when the display configuration changes
// and destroys them with itself. A cover holds no state of the saver's:
// input on it goes to the handlers the form hands over, with the cover as
// the sender, so that the form's stop request, its mouse-move allowance and
// IgnoreMouse count for every monitor at once.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "classlib/forms.h"

namespace quindle {

// What input on a cover does: the saver form's own handlers.
struct TCoverInput {
  std::function<void(classlib::TForm& sender, classlib::TMouseButton button, int x, int y)> MouseDown;
  std::function<void(classlib::TForm& sender, int x, int y)> MouseMove;
  std::function<void(classlib::TMessage& message)> KeyDown;
  std::function<void(classlib::TMessage& message)> SysKeyDown;
  // A close request from outside (WM_CLOSE): the saver is asked to close.
  std::function<void()> Close;
};

// Every monitor but the primary, in virtual-screen pixels (the primary's
// top-left corner is 0,0; a monitor to its left has negative x), in the
// system's order.
std::vector<RECT> SecondaryMonitors();

// The caption of every cover window (they have no visible caption; it names
// them for the tools that look for them).
inline constexpr const char* CoverCaption = "frmCover";

// A window over one monitor beside the saver's own: borderless, top-most
// (above the taskbar and whatever else a monitor shows), with no cursor, no
// taskbar button and no Alt+Tab entry, its input going to the saver form's
// handlers with the window as the sender, a close request asking the saver
// to close (it never hides or frees itself). The covers' form, and the
// monitor screens' (host/monitor_screens.h).
class TMonitorWindow : public classlib::TForm {
 public:
  TMonitorWindow(const TCoverInput& input, const RECT& bounds, const char* caption);

  // Where the window is, in virtual-screen pixels.
  const RECT& Bounds() const { return bounds_; }
  // Moves and sizes the window over another rectangle.
  void MoveTo(const RECT& bounds);
  // Shows the window without activation: the keyboard stays with the
  // saver's window.
  void ShowQuietly();

 private:
  RECT bounds_;
};

class TMonitorCovers {
 public:
  explicit TMonitorCovers(TCoverInput input);
  ~TMonitorCovers();
  TMonitorCovers(const TMonitorCovers&) = delete;
  TMonitorCovers& operator=(const TMonitorCovers&) = delete;

  // Where covers go: SecondaryMonitors, unless a test gives rectangles of
  // its own.
  std::function<std::vector<RECT>()> Monitors = SecondaryMonitors;

  // Covers what Monitors() gives now: a cover whose rectangle is still
  // there stays as it is (the same window), a new rectangle gets a cover,
  // and the covers of rectangles that are gone are destroyed. Each new
  // cover is shown without taking the activation.
  void Update();
  // Destroys every cover. Nothing happens when there are none.
  void Clear();

  // The covers' windows, in the order of Monitors() at the last Update.
  std::vector<HWND> Windows() const;

 private:
  class TCover;
  struct TFree {
    void operator()(TCover* cover) const;
  };
  std::unique_ptr<TCover, TFree> MakeCover(const RECT& bounds);

  TCoverInput input_;
  std::vector<std::unique_ptr<TCover, TFree>> covers_;
};

}  // namespace quindle
