#include "classlib/dpi.h"

namespace classlib {

namespace {

// The DPI awareness contexts as the system numbers them (windef.h of newer
// SDKs): per-monitor aware, and its version 2.
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));

// user32's functions of newer systems, found once; null where missing.
struct TNewerUser32 {
  UINT(WINAPI* GetDpiForSystem)() = nullptr;
  UINT(WINAPI* GetDpiForWindow)(HWND) = nullptr;
  BOOL(WINAPI* AdjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
  HANDLE(WINAPI* SetThreadDpiAwarenessContext)(HANDLE) = nullptr;
  BOOL(WINAPI* IsValidDpiAwarenessContext)(HANDLE) = nullptr;

  TNewerUser32() {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (user32 == nullptr) return;
    Find(user32, "GetDpiForSystem", GetDpiForSystem);
    Find(user32, "GetDpiForWindow", GetDpiForWindow);
    Find(user32, "AdjustWindowRectExForDpi", AdjustWindowRectExForDpi);
    Find(user32, "SetThreadDpiAwarenessContext", SetThreadDpiAwarenessContext);
    Find(user32, "IsValidDpiAwarenessContext", IsValidDpiAwarenessContext);
  }

  template <class F>
  static void Find(HMODULE module, const char* name, F& function) {
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
};

const TNewerUser32& Newer() {
  static const TNewerUser32 functions;
  return functions;
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : DesignDpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : DesignDpi;
}

}  // namespace

int ScaleForDpi(int pixels, int dpi) { return dpi == DesignDpi ? pixels : MulDiv(pixels, dpi, DesignDpi); }

namespace {

// What a dialog's captions are made of: words, capitals, digits and runs
// of spaces (labels spread around a control).
constexpr const char* kSampleText = "Save Final Image as Wallpaper  Separated Groups of Nodes  Along X: 15"
                                    "  Node Size:                     %  4-sided prism (cube)";

int SampleWidth(const LOGFONTA& font) {
  HFONT handle = CreateFontIndirectA(&font);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, handle);
  SIZE size{};
  GetTextExtentPoint32A(dc, kSampleText, lstrlenA(kSampleText), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(handle);
  return size.cx;
}

}  // namespace

int FontHeightForDpi(const LOGFONTA& design, int dpi) {
  if (dpi == DesignDpi || design.lfHeight == 0) return design.lfHeight;
  const int designWidth = SampleWidth(design);
  LOGFONTA font = design;
  // From the scaled height (rounded toward zero) down, the first whose
  // sample is no wider than the design's scaled.
  const int sign = design.lfHeight < 0 ? -1 : 1;
  const int start = design.lfHeight * dpi / DesignDpi;
  for (int height = start; height * sign > 1; height -= sign) {
    font.lfHeight = height;
    if (SampleWidth(font) * DesignDpi <= designWidth * dpi) return height;
  }
  return start;
}

int SystemDpi() {
  if (Newer().GetDpiForSystem != nullptr) {
    const UINT dpi = Newer().GetDpiForSystem();
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return ScreenDpi();
}

int WindowDpi(HWND window) {
  if (window != nullptr && Newer().GetDpiForWindow != nullptr) {
    const UINT dpi = Newer().GetDpiForWindow(window);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi) {
  if (Newer().AdjustWindowRectExForDpi != nullptr &&
      Newer().AdjustWindowRectExForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi)))
    return;
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

TPhysicalPixelsScope::TPhysicalPixelsScope() {
  const TNewerUser32& newer = Newer();
  if (newer.SetThreadDpiAwarenessContext == nullptr) return;
  // Version 2 came a year after the per-thread awareness itself.
  const bool v2 = newer.IsValidDpiAwarenessContext != nullptr && newer.IsValidDpiAwarenessContext(kPerMonitorAwareV2);
  previous_ = newer.SetThreadDpiAwarenessContext(v2 ? kPerMonitorAwareV2 : kPerMonitorAware);
}

TPhysicalPixelsScope::~TPhysicalPixelsScope() {
  if (previous_ != nullptr) Newer().SetThreadDpiAwarenessContext(previous_);
}

}  // namespace classlib
