// The form library's own window classes, each made known to the system
// once per process, the first time a window of it is made. Internal to
// classlib/.
#pragma once

#include <windows.h>

namespace classlib {

// What differs between the library's classes.
struct TWindowClass {
  const char* Name;
  WNDPROC Procedure;
  UINT Style = 0;
  HCURSOR Cursor = nullptr;
  HBRUSH Background = nullptr;
};

// Registers the class with the program's own instance unless that was done
// already (a class lives until the process ends); returns its name, for
// CreateWindowEx.
const char* UseWindowClass(const TWindowClass& windowClass);

}  // namespace classlib
