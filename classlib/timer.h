// A timer that fires OnTimer every Interval milliseconds while Enabled.
// Ticks are delivered as window messages, so they arrive only while the
// thread processes messages (nested pumps included).
#pragma once

#include <windows.h>

#include <functional>

#include "classlib/forms.h"

namespace classlib {

class TTimer : public TComponent {
 public:
  TTimer();
  ~TTimer() override;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  void SetInterval(unsigned milliseconds);
  unsigned Interval() const { return interval_; }
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }

  std::function<void(TTimer& sender)> OnTimer;

 private:
  void Update();
  static LRESULT CALLBACK WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND window_ = nullptr;
  unsigned interval_ = 1000;
  bool enabled_ = true;
};

}  // namespace classlib
