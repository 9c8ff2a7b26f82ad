// TfrmMain, the full-screen saver window: a borderless form over the whole
// screen that grows one structure after another on its 100 ms RenderTimer
// and stops on a key, a click or mouse movement.
//
// Two owners create it, both here: the full-screen mode (RunFullScreenSaver),
// as the application's main form (closing it ends Application.Run), and the
// setup dialog's Preview (RunSaverWindow), as an ordinary form (closing
// frees it).
//
// The form owns its own state: the surface the build cycle draws on, the
// driver's platform (with the stop request), the desktop image, the render
// context, Busy, the mouse-move allowance and the windows over the other
// monitors. The node store is handed to it.
//
// How it uses several monitors is the Monitors way (settings/monitors.h),
// read when it is made:
//  - Primary only: the form covers the primary monitor; every other monitor
//    gets a black cover (host/monitor_covers.h).
//  - Each its own structure: the form covers the primary with its run;
//    every other monitor gets a screen of its own (host/monitor_screens.h)
//    with a run of its own, stepped in turn by the form's one driver.
//  - One across all: the form covers the whole virtual screen (the
//    monitors' bounding rectangle) with one run of that aspect.
// The input of every other window comes to this form's handlers.
//
// On battery, or while the system's battery saver is on, it does as the
// OnBatteryChoice read when it is made says (settings/on_battery.h), the
// power state from GetSystemPowerStatus (again at most once a second, and
// at once on a WM_POWERBROADCAST): Slower rests after each node, Black
// covers every monitor with a black window and draws nothing until the
// power comes back (then every run starts again) or the saver ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>
#include <memory>
#include <optional>
#include <string>

#include "classlib/forms.h"
#include "classlib/graphics.h"
#include "classlib/timer.h"
#include "host/display_monitors.h"
#include "host/monitor_covers.h"
#include "host/monitor_screens.h"
#include "host/win_surface.h"
#include "scene/build_cycle.h"
#include "scene/growth.h"
#include "scene/scene_settings.h"
#include "scene/step_driver.h"
#include "settings/monitors.h"
#include "settings/on_battery.h"

namespace quindle {

class TfrmMain : public classlib::TForm {
 public:
  // growth: the program's node store, which outlives the form. givenBack,
  // when given, is called once by FormDestroy, the moment the form has given
  // back what it held (the covers gone, the cursor shown, the
  // screen-saver-running flag off), before its window goes (which under
  // Wine without a window manager takes about 2 s).
  explicit TfrmMain(TGrowth& growth, std::function<void()> givenBack = {});
  ~TfrmMain() override;

  classlib::TTimer& RenderTimer;

  // What the first render tick runs: the step driver on the form's
  // surface (and, each its own structure, on every monitor screen's), one
  // structure after another until a stop. Tests put a failing build here.
  std::function<void()> Build = [this] { RunBuild(); };
  void RunBuild();

  // Called once, when the form has accepted a close (it is freed right
  // after): the setup dialog's Preview waits for it.
  std::function<void()> OnClosed;

  // What the build cycle draws on, and the driver's platform, whose stop
  // request is the saver's (it pumps with the class library's processing).
  TWinSurface Surface;
  TWinPlatform Platform;
  // The screen as it was before the form covered it (unless ClearScreen):
  // the primary monitor's picture, or the whole virtual screen's (each its
  // own structure, one across all) with what no monitor shows black.
  classlib::TBitmap DesktopSnapshot;
  // A build is running: ticks that its own message pumping delivers do nothing.
  bool Busy = false;
  // Mouse-move events still tolerated before one stops the saver; 5 at
  // every new form. One allowance for the form and its covers together.
  std::int32_t MouseMoveAllowance = 0;
  // Every monitor, read by FormCreate and at every WM_DISPLAYCHANGE:
  // DisplayMonitors, unless a test gives a layout of its own (before
  // Create).
  std::function<std::vector<TDisplayMonitor>()> Monitors = DisplayMonitors;
  // Primary only: the black windows over the other monitors, made at the end
  // of FormCreate, made again on WM_DISPLAYCHANGE, destroyed in FormDestroy.
  // Their monitors are Monitors()' secondaries, unless a test sets
  // Covers.Monitors before Create.
  TMonitorCovers Covers;
  // Each its own structure: the other monitors' screens, made, followed and
  // destroyed as the covers are.
  TMonitorScreens Screens;
  // Black screen on battery: a black window over every monitor, the form's
  // too, made when the saver goes black and destroyed when it comes back.
  // Their monitors are Monitors()', unless a test sets BlackCovers.Monitors
  // before Create.
  TMonitorCovers BlackCovers;
  // Whether the machine runs on battery or in battery saver, as the form
  // asks it: GetSystemPowerStatus, unless a test gives its own (before
  // Create).
  std::function<bool()> OnBattery;

  // The way the form uses the monitors, from MonitorsWay when it was made.
  TMonitorsWay Way() const { return way_; }
  // The form's own lane while its builds run (null before and after): its
  // run, its phase and how many runs it has started.
  const TStepLane* Lane() const { return lane_; }

 private:
  void FormCreate(classlib::TForm& sender);
  void FormDestroy(classlib::TForm& sender);
  void FormClose(classlib::TForm& sender, classlib::TCloseAction& action);
  void FormMouseDown(classlib::TForm& sender, classlib::TMouseButton button, int x, int y);
  void FormMouseMove(classlib::TForm& sender, int x, int y);
  void KeyDownMessage(classlib::TMessage& message);
  void SysKeyDownMessage(classlib::TMessage& message);
  void EraseBackgroundMessage(classlib::TMessage& message);
  void DisplayChangeMessage(classlib::TMessage& message);
  // The power source or the battery saver changed: the next step asks again.
  void PowerBroadcastMessage(classlib::TMessage& message);
  void RenderTimerTimer(classlib::TTimer& sender);
  // Black: the black covers up, messages taken, until the power comes back
  // or a stop; then every run starts again.
  void StayBlack();

  // Input on a cover or another monitor's screen is input on the saver: the
  // same handlers, the other window as the sender.
  TCoverInput ForwardedInput();

  // Where the form goes for the monitors as they are: the primary's
  // rectangle, or the virtual screen's.
  RECT FormBounds(const std::vector<TDisplayMonitor>& monitors) const;
  // The desktop picture of the rectangle the way needs, taken before any of
  // the saver's windows shows.
  void TakeDesktopSnapshot(const std::vector<TDisplayMonitor>& monitors);
  // The form over bounds; its run restarted at the new size when it has
  // another.
  void Follow(const RECT& bounds, const std::vector<TDisplayMonitor>& monitors);

  TGrowth& growth_;
  // The settings as the form found them when it was made; the setup dialog
  // cannot change them while the form covers the screen.
  TSceneSettings settings_{};
  TMonitorsWay way_ = TMonitorsWay::PrimaryOnly;
  // How the runs follow the power source, from OnBatteryChoice when it was made.
  std::optional<TBatteryWatch> battery_;
  // The monitors as the form last followed them.
  std::vector<TDisplayMonitor> monitors_;
  // The virtual-screen point of DesktopSnapshot's top-left pixel.
  POINT snapshotOrigin_{};
  // While RunBuild runs: its driver and the form's own lane.
  TStepDriver* driver_ = nullptr;
  TStepLane* lane_ = nullptr;
  // What FormCreate acquired, each held by an object that gives it back:
  // released last first by FormDestroy, also when FormCreate failed part
  // of the way (defined in the .cpp).
  struct THeld;
  std::unique_ptr<THeld> held_;
  std::function<void()> givenBack_;
  // Where the cursor was last seen, in screen pixels: a WM_MOUSEMOVE at the
  // same place is not a movement (the system sends one when a window appears
  // under the cursor, and whenever it re-checks the cursor).
  POINT lastMouse_{};
};

// The live full-screen saver form, or null: none yet, closed, or the preview
// mode. Written here alone: set by the two runs below before the form's
// creation, cleared by its FormClose. The class library's form creation
// and the tests read it; the saver's own code reaches its form otherwise.
extern TfrmMain* SaverForm;

// The full-screen mode: a saver form as the application's main form until
// it closes. Gives the foreground back to foreground (when not null)
// afterwards. Ends quietly when the form cannot be made. givenBack: the
// form's (see TfrmMain), called also when its creation failed part of the
// way; the form itself is destroyed later, by Application.DestroyForms.
void RunFullScreenSaver(TGrowth& growth, HWND foreground, std::function<void()> givenBack = {});

// The setup dialog's Preview: a saver form as an ordinary form over the
// screen, messages processed until the form has closed. When the form cannot be made it is freed (undoing what its creation
// did), SaverForm stays null and the result is false. form: one made with
// new, not yet created; null makes one on growth.
bool RunSaverWindow(TGrowth& growth, TfrmMain* form = nullptr);

}  // namespace quindle
