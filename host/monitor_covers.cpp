#include "host/monitor_covers.h"

#include <algorithm>
#include <utility>

namespace quindle {

namespace {

BOOL CALLBACK AddSecondary(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(monitor, &info) && !(info.dwFlags & MONITORINFOF_PRIMARY))
    reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
  return TRUE;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

std::vector<RECT> SecondaryMonitors() {
  std::vector<RECT> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddSecondary, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

// One cover: a borderless, top-most form over one monitor, black, with no
// cursor, no taskbar button and no Alt+Tab entry. Its input goes to the
// saver form's handlers.
class TMonitorCovers::TCover : public classlib::TForm {
 public:
  TCover(const TCoverInput& input, const RECT& bounds) : Bounds(bounds) {
    BorderStyle = classlib::TBorderStyle::bsNone;
    Caption = CoverCaption;
    ShowInTaskbar = false;
    // Above the taskbar and whatever else a monitor shows; the saver's own
    // window on the primary stays an ordinary one.
    StayOnTop = true;
    Left = bounds.left;
    Top = bounds.top;
    ClientWidth = bounds.right - bounds.left;
    ClientHeight = bounds.bottom - bounds.top;
    OnMouseDown = input.MouseDown;
    OnMouseMove = input.MouseMove;
    if (input.KeyDown) OnMessage(WM_KEYDOWN, input.KeyDown);
    if (input.SysKeyDown) OnMessage(WM_SYSKEYDOWN, input.SysKeyDown);
    OnMessage(WM_ERASEBKGND, [this](classlib::TMessage& message) { EraseBackgroundMessage(message); });
    OnMessage(WM_SETCURSOR, [](classlib::TMessage& message) { SetCursorMessage(message); });
    const std::function<void()> close = input.Close;
    OnClose = [close](classlib::TForm&, classlib::TCloseAction& action) {
      // A cover goes only with the saver: it never hides or frees itself.
      action = classlib::TCloseAction::caNone;
      if (close) close();
    };
  }

  const RECT Bounds;

 private:
  // The form class paints the dialog face: a cover paints itself black.
  void EraseBackgroundMessage(classlib::TMessage& message) {
    RECT client{};
    GetClientRect(Handle(), &client);
    FillRect(reinterpret_cast<HDC>(message.WParam), &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    message.Result = 1;
  }

  // No cursor over a cover, whatever the cursor's display count says.
  static void SetCursorMessage(classlib::TMessage& message) {
    SetCursor(nullptr);
    message.Result = TRUE;
  }
};

void TMonitorCovers::TFree::operator()(TCover* cover) const { classlib::TForm::Free(cover); }

TMonitorCovers::TMonitorCovers(TCoverInput input) : input_(std::move(input)) {}

TMonitorCovers::~TMonitorCovers() { Clear(); }

std::unique_ptr<TMonitorCovers::TCover, TMonitorCovers::TFree> TMonitorCovers::MakeCover(const RECT& bounds) {
  std::unique_ptr<TCover, TFree> cover(new TCover(input_, bounds));
  cover->Create();
  // Shown without activation: the keyboard stays with the saver's window.
  ShowWindow(cover->Handle(), SW_SHOWNOACTIVATE);
  UpdateWindow(cover->Handle());
  return cover;
}

void TMonitorCovers::Update() {
  const std::vector<RECT> monitors = Monitors ? Monitors() : std::vector<RECT>{};
  std::vector<std::unique_ptr<TCover, TFree>> kept;
  kept.reserve(monitors.size());
  for (const RECT& monitor : monitors) {
    auto same = std::find_if(covers_.begin(), covers_.end(),
                             [&monitor](const auto& cover) { return cover && SameRect(cover->Bounds, monitor); });
    kept.push_back(same != covers_.end() ? std::move(*same) : MakeCover(monitor));
  }
  // What is left in covers_ covers monitors that are gone; it is destroyed
  // here, when the old list goes.
  covers_ = std::move(kept);
}

void TMonitorCovers::Clear() { covers_.clear(); }

std::vector<HWND> TMonitorCovers::Windows() const {
  std::vector<HWND> windows;
  for (const auto& cover : covers_) windows.push_back(cover->Handle());
  return windows;
}

}  // namespace quindle
