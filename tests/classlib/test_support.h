// Helpers shared by the form library's tests.
#pragma once

#include <windows.h>

#include <functional>

#include "classlib/application.h"

namespace classlib_test {

// Processes messages through the application object until done() or the
// generous timeout; true when done() came true.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return false;
    classlib::Application.ProcessMessages();
    Sleep(1);
  }
  return true;
}

// Processes messages for a while, for checks that something does NOT happen.
inline void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    classlib::Application.ProcessMessages();
    Sleep(1);
  }
}

}  // namespace classlib_test
