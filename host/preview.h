// The preview inside the screen-saver host's own window (/p HWND): a child
// window of the host's window size with the render context on it, and one
// build after another until the host's window goes away.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "scene/growth.h"

namespace quindle {

// Runs the preview in the window previewParent (a handle as the command line
// gives it, 32 bits, widened with its sign) until the child window is closed
// or destroyed, growing into growth. Returns at once, creating nothing, when
// previewParent names no window, or when the window class or the child
// cannot be made. hostGone, when given, is called once, the moment the child
// is closed or destroyed (the host's window going away), before the rest of
// the preview's shut-down.
void RunPreview(std::int32_t previewParent, TGrowth& growth, const std::function<void()>& hostGone = {});

// The child's window procedure: its creation (WM_NCCREATE) makes the
// preview handed to CreateWindowExA its user data, a close or destroy
// request stops the preview (and calls RunPreview's hostGone), a repaint
// restarts the running build; every message then goes on to DefWindowProcA
// (which validates on WM_PAINT).
LRESULT CALLBACK PreviewWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

inline constexpr const char* PreviewClassName = "QuindleScreenSaverPreview";
inline constexpr const char* PreviewWindowTitle = "Saver";

}  // namespace quindle
