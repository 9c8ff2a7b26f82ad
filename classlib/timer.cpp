#include "classlib/timer.h"

#include "classlib/window_class.h"

namespace classlib {

namespace {

constexpr const char* kTimerClassName = "QuindleTimer";
constexpr UINT_PTR kTimerId = 1;

}  // namespace

TTimer::TTimer() {
  // A message-only window: WM_TIMER is posted to it and reaches OnTimer only
  // when this thread retrieves and dispatches messages.
  window_ = CreateWindowExA(0, UseWindowClass({kTimerClassName, WndProc}), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  Update();
}

TTimer::~TTimer() {
  if (window_ != nullptr) {
    KillTimer(window_, kTimerId);
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

void TTimer::SetInterval(unsigned milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Update();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void TTimer::Update() {
  if (window_ == nullptr) return;
  KillTimer(window_, kTimerId);
  // An interval of 0 stops the timer rather than asking for the fastest one.
  if (enabled_ && interval_ > 0) SetTimer(window_, kTimerId, interval_, nullptr);
}

LRESULT CALLBACK TTimer::WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam == kTimerId) {
    auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (timer != nullptr && timer->enabled_ && timer->OnTimer) timer->OnTimer(*timer);
    return 0;
  }
  return DefWindowProcA(window, msg, wParam, lParam);
}

}  // namespace classlib
