#include "host/preview.h"

#include <functional>
#include <utility>

#include "classlib/graphics.h"
#include "host/win_surface.h"
#include "scene/build_cycle.h"
#include "scene/flags.h"
#include "scene/render_context.h"

namespace quindle {

std::int32_t PreviewParent = 0;

namespace {

// What RunPreview was asked to do first when the host's window goes away;
// called once, then emptied.
std::function<void()> HostGone;

// A handle travels as a 32-bit value and widens with its sign, as the
// system does between 32- and 64-bit programs.
HWND ParentWindow() { return reinterpret_cast<HWND>(static_cast<INT_PTR>(PreviewParent)); }

void StopMessage() {
  PostQuitMessage(0);
  StopRequested = true;
  if (HostGone) {
    const std::function<void()> first = std::move(HostGone);
    HostGone = nullptr;
    first();
  }
}

void PaintMessage() { RestartRequested = true; }

}  // namespace

LRESULT CALLBACK PreviewWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
    case WM_CLOSE:
      StopMessage();
      break;
    case WM_PAINT:
      PaintMessage();
      break;
    default:
      break;
  }
  return DefWindowProcA(window, msg, wParam, lParam);
}

void RunPreview(const std::function<void()>& hostGone) {
  // A handle of 0, a dead window or one the decoder could not read: nothing
  // to draw in, and a child of no window would be a top-level window.
  const HWND parent = ParentWindow();
  if (parent == nullptr || !IsWindow(parent)) return;

  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  // No CS_PARENTDC: OpenGL needs a device context of the window's own,
  // clipped to it, or drawing may spill over the host's other controls and
  // the pixel format may not take.
  wc.style = 0;
  wc.lpfnWndProc = PreviewWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = PreviewClassName;
  if (RegisterClassA(&wc) == 0) return;

  RECT bounds{};
  GetWindowRect(parent, &bounds);  // the outer rectangle, not the client area
  const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  HostGone = hostGone;
  struct HostGoneScope {
    ~HostGoneScope() { HostGone = nullptr; }
  } hostGoneScope;
  // Clipped from its siblings and children, as an OpenGL window must be.
  const HWND child = CreateWindowExA(0, PreviewClassName, PreviewWindowTitle,
                                     WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                     width, height, parent, nullptr, instance, nullptr);
  // The parent went away in between: GetDC(null) would be the whole screen.
  if (child == nullptr) return;

  const HDC dc = GetDC(child);
  CreateRenderContext(dc);
  classlib::TCanvas canvas(dc);  // borrows the DC; the render context releases it
  SurfaceCanvas = &canvas;
  SurfaceWidth = static_cast<std::uint32_t>(width);
  SurfaceHeight = static_cast<std::uint32_t>(height);

  struct SurfaceScope {
    ~SurfaceScope() { SurfaceCanvas = nullptr; }
  } surfaceScope;
  while (!StopRequested) BuildOnce(Surface);

  ReleaseRenderContext(child);
}

}  // namespace quindle
