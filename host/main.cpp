#include "host/main.h"

#include <windows.h>

#include <memory>
#include <stdexcept>

#include "classlib/application.h"
#include "host/win_surface.h"
#include "scene/build_cycle.h"
#include "scene/flags.h"
#include "scene/gl.h"
#include "scene/random.h"
#include "scene/render_context.h"
#include "settings/config_record.h"

namespace quindle {

TfrmMain* SaverForm = nullptr;
std::int32_t MouseMoveAllowance = 0;

namespace {

constexpr unsigned kRenderInterval = 100;  // ms between the end of one build and the next
constexpr std::int32_t kToleratedMouseMoves = 5;

// Clears Busy however the build ends.
struct BusyScope {
  BusyScope() { Busy = true; }
  ~BusyScope() { Busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

std::uint64_t TimeOfDaySeed() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);  // 100 ns steps
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

}  // namespace

TfrmMain::TfrmMain() : RenderTimer(Own(std::make_unique<classlib::TTimer>())) {
  BorderStyle = classlib::TBorderStyle::bsNone;
  Caption = "frmMain";
  OnCreate = [this](classlib::TForm& sender) { FormCreate(sender); };
  OnDestroy = [this](classlib::TForm& sender) { FormDestroy(sender); };
  OnClose = [this](classlib::TForm& sender, classlib::TCloseAction& action) { FormClose(sender, action); };
  OnMouseDown = [this](classlib::TForm& sender, classlib::TMouseButton button, int x, int y) {
    FormMouseDown(sender, button, x, y);
  };
  OnMouseMove = [this](classlib::TForm& sender, int x, int y) { FormMouseMove(sender, x, y); };
  OnMessage(WM_KEYDOWN, [this](classlib::TMessage& message) { KeyDownMessage(message); });
  OnMessage(WM_SYSKEYDOWN, [this](classlib::TMessage& message) { SysKeyDownMessage(message); });
  OnMessage(WM_ERASEBKGND, [this](classlib::TMessage& message) { EraseBackgroundMessage(message); });
  RenderTimer.SetInterval(kRenderInterval);
  RenderTimer.OnTimer = [this](classlib::TTimer& sender) { RenderTimerTimer(sender); };
}

// FormDestroy reads this form's members: fire it while they exist.
TfrmMain::~TfrmMain() { DoDestroy(); }

void TfrmMain::FormCreate(classlib::TForm&) {
  MouseMoveAllowance = kToleratedMouseMoves;
  StopRequested = false;

  const int width = classlib::Screen.Width(), height = classlib::Screen.Height();
  SurfaceCanvas = &Canvas();
  SurfaceWidth = static_cast<std::uint32_t>(width);
  SurfaceHeight = static_cast<std::uint32_t>(height);

  // The window is not visible yet: the snapshot is the desktop as it was.
  if (!Settings().ClearScreen) {
    if (!DesktopSnapshot) DesktopSnapshot = std::make_unique<classlib::TBitmap>();
    DesktopSnapshot->SetWidth(width);
    DesktopSnapshot->SetHeight(height);
    HDC screen = GetDC(nullptr);
    BitBlt(DesktopSnapshot->Canvas().Handle(), 0, 0, width, height, screen, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, screen);
  }

  SetBounds(0, 0, width, height);
  RandomSeed(TimeOfDaySeed());
  CreateRenderContext(GetDC(Handle()));
  SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 1, nullptr, 0);
  ShowCursor(FALSE);
  // Mouse moves are measured from where the cursor stands now.
  GetCursorPos(&lastMouse_);
}

void TfrmMain::FormDestroy(classlib::TForm&) {
  ReleaseRenderContext(Handle());
  SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 0, nullptr, 0);
  ShowCursor(TRUE);
  if (SurfaceCanvas == &Canvas()) SurfaceCanvas = nullptr;
}

void TfrmMain::FormClose(classlib::TForm&, classlib::TCloseAction& action) {
  action = classlib::TCloseAction::caFree;
  SaverForm = nullptr;
  // A closed form builds no more, whatever ticks are still on their way
  // before its release is handled.
  RenderTimer.SetEnabled(false);
  // Nor does the build that runs now: a close that comes from outside (a
  // WM_CLOSE from another program) arrives in the middle of a build, which
  // would otherwise grow its whole structure first, minutes at the largest
  // box, with the window closed.
  StopRequested = true;
}

void TfrmMain::FormMouseDown(classlib::TForm&, classlib::TMouseButton, int, int) {
  StopRequested = true;
}

void TfrmMain::FormMouseMove(classlib::TForm&, int x, int y) {
  if (Settings().IgnoreMouse) return;
  POINT at{x, y};
  ClientToScreen(Handle(), &at);
  if (at.x == lastMouse_.x && at.y == lastMouse_.y) return;  // not a movement
  lastMouse_ = at;
  if (MouseMoveAllowance > 0) {
    --MouseMoveAllowance;
    return;
  }
  StopRequested = true;
}

// Any key stops; the message goes no further, so Alt+F4 and F10 do not reach
// the system's default handling.
void TfrmMain::KeyDownMessage(classlib::TMessage& message) {
  StopRequested = true;
  message.Result = 0;
}

void TfrmMain::SysKeyDownMessage(classlib::TMessage& message) {
  StopRequested = true;
  message.Result = 0;
}

// The background is never erased: nothing paints over the picture.
void TfrmMain::EraseBackgroundMessage(classlib::TMessage& message) { message.Result = 0; }

void TfrmMain::RenderTimerTimer(classlib::TTimer&) {
  if (Busy) return;  // a tick delivered by the running build's own pumping
  {
    BusyScope busy;
    try {
      BuildOnce(Surface);
    } catch (const ESaveError&) {
      // No wallpaper path could be written: this run ends here without hold
      // or wipe, and the next tick starts the next one.
    }
  }
  // Closed only here, after the build has returned: the render context is
  // never released while a build draws. A form closed from outside during
  // the build is closed already, and as an ordinary form (the setup
  // dialog's Preview) it may have been freed by the build's own message
  // pumping: this one is then no longer the saver form and is not touched.
  if (StopRequested && SaverForm == this) Close();
}

void TfrmMain::SaveImage(const std::string& fileName) {
  // Let OpenGL finish drawing into the window before GDI reads it.
  if (wglGetCurrentContext() != nullptr) glFinish();
  try {
    classlib::TBitmap bitmap;
    bitmap.SetWidth(Width());
    bitmap.SetHeight(Height());
    const classlib::TRect whole{0, 0, Width(), Height()};
    bitmap.Canvas().CopyRect(whole, Canvas(), whole);
    bitmap.SaveToFile(fileName);
  } catch (const ESaveError&) {
    throw;
  } catch (const std::runtime_error& error) {
    throw ESaveError(error.what());
  }
}

}  // namespace quindle
