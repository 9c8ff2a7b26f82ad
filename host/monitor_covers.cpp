#include "host/monitor_covers.h"

#include <algorithm>
#include <utility>

#include "host/display_monitors.h"

namespace quindle {

std::vector<RECT> SecondaryMonitors() {
  std::vector<RECT> monitors;
  for (const TDisplayMonitor& monitor : Secondaries(DisplayMonitors())) monitors.push_back(monitor.Bounds);
  return monitors;
}

TMonitorWindow::TMonitorWindow(const TCoverInput& input, const RECT& bounds, const char* caption) : bounds_(bounds) {
  BorderStyle = classlib::TBorderStyle::bsNone;
  Caption = caption;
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
  // No cursor over the window, whatever the cursor's display count says.
  OnMessage(WM_SETCURSOR, [](classlib::TMessage& message) {
    SetCursor(nullptr);
    message.Result = TRUE;
  });
  const std::function<void()> close = input.Close;
  OnClose = [close](classlib::TForm&, classlib::TCloseAction& action) {
    // The window goes only with the saver: it never hides or frees itself.
    action = classlib::TCloseAction::caNone;
    if (close) close();
  };
}

void TMonitorWindow::MoveTo(const RECT& bounds) {
  bounds_ = bounds;
  SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
}

void TMonitorWindow::ShowQuietly() {
  ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  UpdateWindow(Handle());
}

// One cover: a monitor window painted black.
class TMonitorCovers::TCover : public TMonitorWindow {
 public:
  TCover(const TCoverInput& input, const RECT& bounds) : TMonitorWindow(input, bounds, CoverCaption) {
    OnMessage(WM_ERASEBKGND, [this](classlib::TMessage& message) { EraseBackgroundMessage(message); });
  }

 private:
  // The form class paints the dialog face: a cover paints itself black.
  void EraseBackgroundMessage(classlib::TMessage& message) {
    RECT client{};
    GetClientRect(Handle(), &client);
    FillRect(reinterpret_cast<HDC>(message.WParam), &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    message.Result = 1;
  }
};

void TMonitorCovers::TFree::operator()(TCover* cover) const { classlib::TForm::Free(cover); }

TMonitorCovers::TMonitorCovers(TCoverInput input) : input_(std::move(input)) {}

TMonitorCovers::~TMonitorCovers() { Clear(); }

std::unique_ptr<TMonitorCovers::TCover, TMonitorCovers::TFree> TMonitorCovers::MakeCover(const RECT& bounds) {
  std::unique_ptr<TCover, TFree> cover(new TCover(input_, bounds));
  cover->Create();
  cover->ShowQuietly();
  return cover;
}

void TMonitorCovers::Update() {
  const std::vector<RECT> monitors = Monitors ? Monitors() : std::vector<RECT>{};
  std::vector<std::unique_ptr<TCover, TFree>> kept;
  kept.reserve(monitors.size());
  for (const RECT& monitor : monitors) {
    auto same = std::find_if(covers_.begin(), covers_.end(),
                             [&monitor](const auto& cover) { return cover && SameRect(cover->Bounds(), monitor); });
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
