// Canvas and bitmap against real GDI (and OpenGL on a form): pixels read
// back, files read back.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "classlib/application.h"
#include "bmp/bmp_file.h"
#include "classlib/forms.h"
#include "classlib/graphics.h"
#include <GL/gl.h>
#include "test_support.h"

using classlib::TBitmap;
using classlib::TCanvas;
using classlib::TRect;
using classlib_test::PumpFor;

namespace {

// A colour from a pixel's position: every pixel of a small picture differs.
COLORREF PatternColor(int x, int y) { return RGB(x * 16 + 7, y * 16 + 3, (x + y) * 8 + 1); }

void FillPattern(TBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) SetPixel(bitmap.Canvas().Handle(), x, y, PatternColor(x, y));
}

std::unique_ptr<TBitmap> MakeBitmap(int width, int height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  return bitmap;
}

std::string TempPath(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

TEST(CanvasTest, CopyRectCopiesPixelsAndStretchesWhenTheSizesDiffer) {
  auto source = MakeBitmap(8, 8);
  FillPattern(*source);
  struct Case {
    const char* name;
    TRect dest, src;
    int scale;  // dest pixel (x, y) shows source pixel (sx + x / scale, sy + y / scale)
  };
  const Case cases[] = {
      {"same size, moved", {2, 3, 6, 7}, {1, 2, 5, 6}, 1},
      {"doubled", {0, 0, 8, 8}, {2, 2, 6, 6}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dest = MakeBitmap(8, 8);
    dest->Canvas().CopyRect(c.dest, source->Canvas(), c.src);
    GdiFlush();
    for (int y = c.dest.Top; y < c.dest.Bottom; ++y)
      for (int x = c.dest.Left; x < c.dest.Right; ++x)
        ASSERT_EQ(GetPixel(dest->Canvas().Handle(), x, y),
                  PatternColor(c.src.Left + (x - c.dest.Left) / c.scale, c.src.Top + (y - c.dest.Top) / c.scale))
            << x << "," << y;
    // Outside the destination rectangle nothing changed (still black).
    if (c.dest.Left > 0) {
      EXPECT_EQ(GetPixel(dest->Canvas().Handle(), 0, 0), RGB(0, 0, 0));
    }
  }
}

TEST(CanvasTest, LineToDrawsWithThePenColourAndLeavesTheEndPixel) {
  auto bitmap = MakeBitmap(10, 3);
  TCanvas& canvas = bitmap->Canvas();
  canvas.SetPenColor(RGB(10, 200, 30));
  canvas.MoveTo(2, 1);
  canvas.LineTo(7, 1);
  GdiFlush();
  for (int x = 0; x < 10; ++x)
    EXPECT_EQ(GetPixel(canvas.Handle(), x, 1), x >= 2 && x < 7 ? RGB(10, 200, 30) : RGB(0, 0, 0)) << x;
  EXPECT_EQ(GetPixel(canvas.Handle(), 4, 0), RGB(0, 0, 0));
}

TEST(BitmapTest, ResizingKeepsTheTopLeftPartAndTheNewPartIsBlack) {
  auto bitmap = MakeBitmap(4, 4);
  FillPattern(*bitmap);
  bitmap->SetWidth(6);
  bitmap->SetHeight(2);
  ASSERT_EQ(bitmap->Width(), 6);
  ASSERT_EQ(bitmap->Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(GetPixel(bitmap->Canvas().Handle(), x, y), x < 4 ? PatternColor(x, y) : RGB(0, 0, 0));
  // The rows as OpenGL reads them: B, G, R, top row first.
  GdiFlush();
  const std::uint8_t* row = bitmap->ScanLine(1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(RGB(row[3 * 2 + 2], row[3 * 2 + 1], row[3 * 2]), PatternColor(2, 1));
  EXPECT_EQ(bitmap->ScanLine(2), nullptr);
}

TEST(BitmapTest, SaveToFileWritesABmpOfItsSizeAndPixels) {
  // 5 pixels of 3 bytes: rows are padded to 16 bytes in the file.
  auto bitmap = MakeBitmap(5, 3);
  FillPattern(*bitmap);
  const std::string path = TempPath("classlib_test_save.bmp");
  std::remove(path.c_str());
  bitmap->SaveToFile(path);
  quindle::TBmpImage image;
  ASSERT_TRUE(quindle::ReadBmpFile(path, image));
  ASSERT_EQ(image.Width, 5);
  ASSERT_EQ(image.Height, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const std::uint8_t* bgr = &image.Bgr[(y * 5 + x) * 3];
      EXPECT_EQ(RGB(bgr[2], bgr[1], bgr[0]), PatternColor(x, y)) << x << "," << y;
    }
  std::remove(path.c_str());
}

TEST(BitmapTest, SaveToFileThatCannotBeWrittenThrowsNamingTheFile) {
  auto bitmap = MakeBitmap(2, 2);
  const std::string path = TempPath("no such folder\\quindle.bmp");
  try {
    bitmap->SaveToFile(path);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

TEST(FormCanvasTest, OpenGLAndTheCanvasDrawThroughTheSameDeviceContext) {
  classlib::TForm form;
  form.BorderStyle = classlib::TBorderStyle::bsNone;
  form.ClientWidth = 32;
  form.ClientHeight = 32;
  form.Create();
  form.Show();
  PumpFor(50);
  // The form's class keeps one DC per window: GetDC gives the canvas's.
  const HDC dc = GetDC(form.Handle());
  EXPECT_EQ(dc, form.Canvas().Handle());

  // A plain single-buffered context on the window's DC, as the saver makes.
  PIXELFORMATDESCRIPTOR format{};
  format.nSize = sizeof(format);
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 24;
  format.cDepthBits = 32;
  ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &format), &format));
  const HGLRC context = wglCreateContext(dc);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  glDrawBuffer(GL_FRONT);
  glViewport(0, 0, 32, 32);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  // What a saved picture sees: the window's canvas copied into a bitmap.
  auto bitmap = MakeBitmap(32, 32);
  const TRect whole{0, 0, 32, 32};
  bitmap->Canvas().CopyRect(whole, form.Canvas(), whole);
  GdiFlush();
  EXPECT_EQ(GetPixel(bitmap->Canvas().Handle(), 16, 16), RGB(0, 0, 255));
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);
}

}  // namespace
