// Canvas, bitmap and screen: GDI drawing surfaces.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace classlib {

struct TRect {
  int Left, Top, Right, Bottom;
};

// Drawing on a device context. A canvas either borrows a DC (SetHandle) or
// is given one by its owner (a window's, a bitmap's); it never releases a
// borrowed DC.
class TCanvas {
 public:
  TCanvas() = default;
  explicit TCanvas(HDC dc) : dc_(dc) {}
  virtual ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  HDC Handle() const { return dc_; }
  void SetHandle(HDC dc) { dc_ = dc; }

  // Copies source's rectangle sourceRect onto rectangle dest of this canvas
  // (a plain copy when the sizes match, a stretch otherwise).
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);

  // The pen: colour (COLORREF) and width 1.
  void SetPenColor(COLORREF color);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);  // the end pixel is not drawn

 private:
  HDC dc_ = nullptr;
  HPEN pen_ = nullptr;
  COLORREF penColor_ = RGB(0, 0, 0);
};

// A device-independent bitmap of 24 bits per pixel with a canvas of its own.
class TBitmap {
 public:
  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Each keeps the picture's top-left part that still fits (new parts black).
  void SetWidth(int width);
  void SetHeight(int height);

  TCanvas& Canvas();

  // The first byte of pixel row y (0 = top) of the picture: Width() pixels of
  // B, G, R; rows lie ((Width() * 3 + 3) & ~3) bytes apart, top to bottom.
  // Null for an empty bitmap or a row outside it. Call GdiFlush() before
  // reading what GDI drew.
  const std::uint8_t* ScanLine(int y) const;

  // Writes a standard Windows BMP file (24 bits, bottom-up rows), replacing
  // any file of that name. Throws std::runtime_error naming the file when it
  // cannot be written.
  void SaveToFile(const std::string& fileName);

 private:
  void Resize(int width, int height);
  int width_ = 0, height_ = 0;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  void* bits_ = nullptr;
  TCanvas canvas_;
};

// The primary screen in physical pixels (the process is DPI aware).
struct TScreen {
  int Width() const;
  int Height() const;
};
extern TScreen Screen;

}  // namespace classlib
