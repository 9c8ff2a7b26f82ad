// TfrmMain, the full-screen saver window: a borderless form over the whole
// screen that grows one structure after another on its 100 ms RenderTimer
// and stops on a key, a click or mouse movement.
//
// Two owners create it: the full-screen mode, as the application's main form
// (closing it ends Application.Run), and the setup dialog's Preview button,
// as an ordinary form (new TfrmMain, SaverForm = it, Create(), Show(), then
// Application.ProcessMessages() until SaverForm is null; closing frees it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "classlib/forms.h"
#include "classlib/timer.h"
#include "scene/build_cycle.h"

namespace quindle {

class TfrmMain : public classlib::TForm {
 public:
  TfrmMain();
  ~TfrmMain() override;

  classlib::TTimer& RenderTimer;

  // What each render tick runs: BuildOnce. Tests put a failing build here.
  std::function<void(BuildSurface&)> Build = BuildOnce;

  // Writes the window's picture, OpenGL drawing included, to a 24-bit BMP
  // file of the form's size, replacing any file of that name. Throws
  // ESaveError (scene/build_cycle.h) naming the file when it cannot be
  // written; the bitmap is freed either way.
  void SaveImage(const std::string& fileName);

 private:
  void FormCreate(classlib::TForm& sender);
  void FormDestroy(classlib::TForm& sender);
  void FormClose(classlib::TForm& sender, classlib::TCloseAction& action);
  void FormMouseDown(classlib::TForm& sender, classlib::TMouseButton button, int x, int y);
  void FormMouseMove(classlib::TForm& sender, int x, int y);
  void KeyDownMessage(classlib::TMessage& message);
  void SysKeyDownMessage(classlib::TMessage& message);
  void EraseBackgroundMessage(classlib::TMessage& message);
  void RenderTimerTimer(classlib::TTimer& sender);

  // Where the cursor was last seen, in screen pixels: a WM_MOUSEMOVE at the
  // same place is not a movement (the system sends one when a window appears
  // under the cursor, and whenever it re-checks the cursor).
  POINT lastMouse_{};
  // What FormCreate has done, so that FormDestroy undoes exactly that.
  bool contextMade_ = false, runningFlagSet_ = false, cursorHidden_ = false;
};

// The setup dialog's Preview: realises form (made with new, not yet
// created) as an ordinary form over the screen and processes messages until
// it has closed and SaverForm is null again. When the form cannot be made,
// it is freed (undoing what its creation did), SaverForm stays null and the
// result is false.
bool RunSaverWindow(TfrmMain* form);

// The live full-screen saver form, or null: none yet, closed, or the preview
// mode. Assigned by the form's creator before Create() runs FormCreate;
// cleared by FormClose.
extern TfrmMain* SaverForm;

// Mouse-move events still tolerated before one stops the saver; 5 at each
// new saver form.
extern std::int32_t MouseMoveAllowance;

}  // namespace quindle
