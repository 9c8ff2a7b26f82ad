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
// context, Busy, the mouse-move allowance and the covers of the other
// monitors. The node store is handed to it.
//
// The form itself covers the primary monitor only; every other monitor gets
// a black cover (host/monitor_covers.h) whose input comes to this form's
// handlers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "classlib/forms.h"
#include "classlib/graphics.h"
#include "classlib/timer.h"
#include "host/monitor_covers.h"
#include "host/win_surface.h"
#include "scene/build_cycle.h"
#include "scene/growth.h"
#include "scene/scene_settings.h"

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
  // surface, one structure after another until a stop. Tests put a failing
  // build here.
  std::function<void()> Build = [this] { RunBuild(); };
  void RunBuild();

  // Called once, when the form has accepted a close (it is freed right
  // after): the setup dialog's Preview waits for it.
  std::function<void()> OnClosed;

  // What the build cycle draws on, and the driver's platform, whose stop
  // request is the saver's (it pumps with the class library's processing).
  TWinSurface Surface;
  TWinPlatform Platform;
  // The screen as it was before the form covered it (unless ClearScreen).
  classlib::TBitmap DesktopSnapshot;
  // A build is running: ticks that its own message pumping delivers do nothing.
  bool Busy = false;
  // Mouse-move events still tolerated before one stops the saver; 5 at
  // every new form. One allowance for the form and its covers together.
  std::int32_t MouseMoveAllowance = 0;
  // The black windows over the other monitors: made at the end of
  // FormCreate, made again on WM_DISPLAYCHANGE, destroyed in FormDestroy.
  // Tests may set Covers.Monitors before Create.
  TMonitorCovers Covers;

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
  void RenderTimerTimer(classlib::TTimer& sender);

  TGrowth& growth_;
  // The settings as the form found them when it was made; the setup dialog
  // cannot change them while the form covers the screen.
  TSceneSettings settings_{};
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
