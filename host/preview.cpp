#include "host/preview.h"

#include <utility>

#include "classlib/graphics.h"
#include "host/render_context.h"
#include "host/win_surface.h"
#include "scene/scene_settings.h"
#include "scene/step_driver.h"

namespace quindle {

namespace {

// What one preview keeps while it runs; the child window points to it.
struct TPreview {
  explicit TPreview(HWND hostWindow) : host(hostWindow) {}
  TPreview(const TPreview&) = delete;
  TPreview& operator=(const TPreview&) = delete;

  // The host's window, which the child is made in.
  const HWND host;
  // No saver form: black backdrop, no save, hold or wipe.
  TWinSurface surface;
  TWinPlatform platform{[this] { Pump(); }};
  // The one lane, while the driver runs: a repaint restarts its run.
  TStepLane* lane = nullptr;
  // Called once, then emptied, when the host's window goes away.
  std::function<void()> hostGone;

  // The thread's messages, then a look at the host's window: under Wine a
  // child made in the very moment its host destroys its window outlives
  // that window and never gets a WM_DESTROY; the preview then stops here,
  // as on that message.
  void Pump();
};

TPreview* PreviewOf(HWND window) { return reinterpret_cast<TPreview*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

void StopMessage(TPreview* preview) {
  PostQuitMessage(0);
  if (preview == nullptr) return;
  preview->platform.RequestStop();
  if (preview->hostGone) {
    const std::function<void()> first = std::move(preview->hostGone);
    preview->hostGone = nullptr;
    first();
  }
}

void TPreview::Pump() {
  PumpThreadMessages();
  if (!platform.StopRequested() && !IsWindow(host)) StopMessage(this);
}

void PaintMessage(TPreview* preview) {
  if (preview != nullptr && preview->lane != nullptr) preview->lane->RequestRestart();
}

// The child's first message: its preview, handed to CreateWindowExA, is its
// user data from here on.
void NcCreateMessage(HWND window, const CREATESTRUCTA* create) {
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
}

}  // namespace

LRESULT CALLBACK PreviewWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      NcCreateMessage(window, reinterpret_cast<const CREATESTRUCTA*>(lParam));
      break;
    case WM_DESTROY:
    case WM_CLOSE:
      StopMessage(PreviewOf(window));
      break;
    case WM_PAINT:
      PaintMessage(PreviewOf(window));
      break;
    default:
      break;
  }
  return DefWindowProcA(window, msg, wParam, lParam);
}

void RunPreview(std::int32_t previewParent, TGrowth& growth, const std::function<void()>& hostGone) {
  // A handle of 0, a dead window or one the decoder could not read: nothing
  // to draw in, and a child of no window would be a top-level window.
  const HWND parent = reinterpret_cast<HWND>(static_cast<INT_PTR>(previewParent));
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
  TPreview preview(parent);
  preview.hostGone = hostGone;
  // The child reaches its preview through its user data, from its first
  // message on: the host's window may go away while the child is being made
  // (CreateWindowExA waits on the host's process, and handles the child's
  // WM_DESTROY in the meantime), and that must stop the preview too.
  // Clipped from its siblings and children, as an OpenGL window must be.
  const HWND child = CreateWindowExA(0, PreviewClassName, PreviewWindowTitle,
                                     WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                     width, height, parent, nullptr, instance, &preview);
  // The parent went away in between: GetDC(null) would be the whole screen.
  // Or it went while the child was being made: nothing left to draw in.
  if (child == nullptr || preview.platform.StopRequested()) return;
  struct TDetach {
    HWND child;
    ~TDetach() {
      if (IsWindow(child)) SetWindowLongPtrA(child, GWLP_USERDATA, 0);
    }
  } detach{child};

  const TWindowRenderContext context(child);
  classlib::TCanvas canvas(context.Dc());  // borrows the DC; the render context releases it
  preview.surface.Attach(&canvas, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  // One structure after another until the host's window goes; a repaint
  // starts the next at once.
  TStepLane lane(preview.surface, growth, Bounded(Config), TLaneOptions{});
  lane.SetHost(preview.surface);
  preview.lane = &lane;
  TStepDriver driver(preview.platform);
  driver.Add(lane);
  driver.Run();
  preview.lane = nullptr;
}

}  // namespace quindle
