/*
 * Draws on GDI device contexts and keeps 24-bit pictures in memory that can be read row by row or
 * saved as BMP files. A bitmap owns a memory DC with a DIB section selected into it and lends that
 * DC to its canvas, so what is drawn through the canvas lands in the memory that ScanLine and
 * SaveToFile read. A change of size replaces the section, so pointers got earlier from ScanLine no
 * longer hold. Copying and line drawing on a canvas without a DC do nothing.
 */
#include "classlib/graphics.h"

#include <algorithm>
#include <stdexcept>

#include "bmp/bmp_file.h"

namespace classlib {

TScreen Screen;

// --- TCanvas ---------------------------------------------------------------

TCanvas::~TCanvas() {
  // The pen may still be selected into the DC; a selected object cannot be
  // deleted, so put the stock pen back first.
  if (pen_ != nullptr) {
    if (dc_ != nullptr) SelectObject(dc_, GetStockObject(BLACK_PEN));
    DeleteObject(pen_);
  }
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  if (dc_ == nullptr || source.dc_ == nullptr) return;
  const int dw = dest.Right - dest.Left, dh = dest.Bottom - dest.Top;
  const int sw = sourceRect.Right - sourceRect.Left, sh = sourceRect.Bottom - sourceRect.Top;
  if (dw == sw && dh == sh) {
    BitBlt(dc_, dest.Left, dest.Top, dw, dh, source.dc_, sourceRect.Left, sourceRect.Top, SRCCOPY);
  } else {
    // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining their
    // colours.
    SetStretchBltMode(dc_, COLORONCOLOR);
    StretchBlt(dc_, dest.Left, dest.Top, dw, dh, source.dc_, sourceRect.Left, sourceRect.Top, sw, sh,
               SRCCOPY);
  }
}

void TCanvas::SetPenColor(COLORREF color) {
  // The null check lets the first call make a pen even for black, which penColor_ holds from the
  // start.
  if (pen_ != nullptr && color == penColor_) return;
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  // The new pen goes in before the old one is deleted, since a pen still selected cannot be
  // deleted.
  if (dc_ != nullptr) SelectObject(dc_, pen);
  if (pen_ != nullptr) DeleteObject(pen_);
  pen_ = pen;
  penColor_ = color;
}

void TCanvas::MoveTo(int x, int y) {
  if (dc_ != nullptr) MoveToEx(dc_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  if (dc_ == nullptr) return;
  // Someone else (OpenGL's driver, another canvas on the same DC) may have
  // selected another pen since; draw with ours.
  if (pen_ == nullptr) SetPenColor(penColor_);
  SelectObject(dc_, pen_);
  ::LineTo(dc_, x, y);
}

// --- TBitmap ---------------------------------------------------------------

namespace {

// Rounds up to the 4-byte row alignment of a DIB: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives
// 16.
int RowStride(int width) { return (width * 3 + 3) & ~3; }

}  // namespace

TBitmap::TBitmap() : dc_(CreateCompatibleDC(nullptr)) { canvas_.SetHandle(dc_); }

TBitmap::~TBitmap() {
  // canvas_ is destroyed after this body, when the DC is gone; with a null handle its destructor
  // only deletes the pen.
  canvas_.SetHandle(nullptr);
  if (oldBitmap_ != nullptr) SelectObject(dc_, oldBitmap_);
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void TBitmap::SetWidth(int width) { Resize(width, height_); }
void TBitmap::SetHeight(int height) { Resize(width_, height); }

TCanvas& TBitmap::Canvas() { return canvas_; }

const std::uint8_t* TBitmap::ScanLine(int y) const {
  if (bits_ == nullptr || y < 0 || y >= height_) return nullptr;
  return static_cast<const std::uint8_t*>(bits_) + static_cast<std::size_t>(y) * RowStride(width_);
}

void TBitmap::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;

  HBITMAP bitmap = nullptr;
  void* bits = nullptr;
  // With a zero side only the size is recorded: on an empty bitmap, SetWidth(100) gives 100 x 0
  // without pixels, and SetHeight(50) then makes the 100 x 50 section.
  if (width > 0 && height > 0) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // A DIB section starts zeroed: the new parts are black.
    bitmap = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Thrown before any member changes, so the old picture survives.
    if (bitmap == nullptr) throw std::runtime_error("Out of system resources for a bitmap");
  }

  if (bitmap != nullptr && bitmap_ != nullptr) {
    // Keep the top-left part of the old picture that still fits.
    HDC copy = CreateCompatibleDC(dc_);
    // The old bitmap is still selected into dc_ as the source, so the new one needs a DC of its
    // own.
    HGDIOBJ prev = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, std::min(width, width_), std::min(height, height_), dc_, 0, 0, SRCCOPY);
    SelectObject(copy, prev);
    DeleteDC(copy);
  }

  if (oldBitmap_ != nullptr) {
    SelectObject(dc_, oldBitmap_);
    oldBitmap_ = nullptr;
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  bitmap_ = bitmap;
  bits_ = bits;
  width_ = width;
  height_ = height;
  if (bitmap_ != nullptr) oldBitmap_ = SelectObject(dc_, bitmap_);
}

void TBitmap::SaveToFile(const std::string& fileName) {
  GdiFlush();  // GDI may still be drawing into the section's memory
  static const std::uint8_t kNoPixels[1] = {0};
  const auto* pixels = bits_ != nullptr ? static_cast<const std::uint8_t*>(bits_) : kNoPixels;
  if (!quindle::WriteBmpFile(fileName, width_, height_, pixels, RowStride(width_), false))
    throw std::runtime_error("Cannot create file \"" + fileName + "\"");
}

// --- TScreen ---------------------------------------------------------------

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

}  // namespace classlib
