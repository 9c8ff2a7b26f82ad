// The display's scale, in dots per inch (96 is 100 %, 144 is 150 %, 192 is
// 200 %), and the functions that follow it.
//
// The functions that tell a window's own DPI, or that work per monitor,
// came with Windows 10; on Windows 7 and 8 they do not exist. They are
// looked up in user32 at run time (user32 is imported anyway), so that the
// program imports nothing Windows 7 lacks; where one is missing, the
// system's DPI (GetDeviceCaps LOGPIXELSX of the screen) stands in for every
// window, which is what those systems give a DPI-aware program.
#pragma once

#include <windows.h>

namespace classlib {

// The DPI that designed pixel sizes are given at.
inline constexpr int DesignDpi = 96;

// pixels, given at DesignDpi, at dpi; rounded to the nearest pixel (halves
// away from zero), so that 96 gives back exactly what it is given.
int ScaleForDpi(int pixels, int dpi);

// The character height (negative, as LOGFONT has it) for a font designed
// at 96 DPI with design's face, height and weight, at dpi: the height scaled
// to dpi, or less where the face's glyphs would otherwise widen faster than
// the scale (hinting rounds small sizes up), so that a text keeps within
// bounds designed around it at 96 DPI. At 96 it is design's own height.
int FontHeightForDpi(const LOGFONTA& design, int dpi);

// The system's DPI: the primary monitor's when the program was started.
int SystemDpi();
// The DPI of the monitor a window is on (per-monitor aware), or the
// system's.
int WindowDpi(HWND window);

// AdjustWindowRectEx for a window at dpi: the frame and caption as they are
// drawn at that DPI. Without the per-DPI function, the system's sizes.
void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi);

// While one exists, the thread works in physical pixels on every monitor:
// the windows it makes, the monitors' rectangles, the screen's size and the
// screen's device context are not scaled by the system, whatever the
// process's own awareness (Windows 10 1607 on: per-monitor aware, version 2
// where there is one). Elsewhere it changes nothing: there the process's
// awareness from its manifest holds for every thread.
class TPhysicalPixelsScope {
 public:
  TPhysicalPixelsScope();
  ~TPhysicalPixelsScope();
  TPhysicalPixelsScope(const TPhysicalPixelsScope&) = delete;
  TPhysicalPixelsScope& operator=(const TPhysicalPixelsScope&) = delete;

 private:
  HANDLE previous_ = nullptr;  // the thread's DPI awareness context before; null: none was set
};

}  // namespace classlib
