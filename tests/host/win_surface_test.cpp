// TWinSurface on real windows with render contexts of their own, as the
// monitor windows use it: the part of one desktop picture that lies at the
// surface's place (black where the picture has none), several surfaces
// drawing in turn on one thread, and the saved part of the picture.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "bmp/bmp_file.h"
#include "classlib/graphics.h"
#include "host/render_context.h"
#include "host/win_surface.h"
#include "scene/gl.h"
#include "scene/pixels.h"

namespace quindle {
namespace {

constexpr int kWidth = 64, kHeight = 48;

// The desktop picture's pixel at x, y: no two alike, none black.
COLORREF Picture(int x, int y) { return RGB(40 + 3 * x, 30 + 4 * y, 200); }

// A window of the test's own at left, top with a context on its own DC and a
// surface on both; the context is current once it is made.
struct TWindow {
  TWindow(int left, int top) {
    WNDCLASSA wc = {};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuindleSurfaceTest";
    RegisterClassA(&wc);
    handle = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "surface test", WS_POPUP | WS_VISIBLE, left, top,
                             kWidth, kHeight, nullptr, nullptr, wc.hInstance, nullptr);
    canvas.SetHandle(GetDC(handle));
    context = CreateRenderContext(canvas.Handle());
    surface.Attach(&canvas, kWidth, kHeight);
    surface.SetContext(canvas.Handle(), context);
    PumpThreadMessages();
  }
  ~TWindow() {
    if (context != nullptr) wglDeleteContext(context);
    DestroyWindow(handle);
  }

  // What OpenGL holds for the window, as COLORREFs, rows top-down.
  std::vector<COLORREF> Drawn() {
    surface.MakeCurrent();
    const std::vector<unsigned char> bgr = ReadFrontBuffer(kWidth, kHeight);
    std::vector<COLORREF> pixels;
    for (std::size_t i = 0; i < bgr.size(); i += 3) pixels.push_back(RGB(bgr[i + 2], bgr[i + 1], bgr[i]));
    return pixels;
  }

  HWND handle = nullptr;
  classlib::TCanvas canvas;
  HGLRC context = nullptr;
  TWinSurface surface;
};

class WinSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    picture.SetWidth(40);
    picture.SetHeight(30);
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) SetPixel(picture.Canvas().Handle(), x, y, Picture(x, y));
    GdiFlush();
  }
  classlib::TBitmap picture;
};

// The surface's top-left lies at 10, 6 of the picture (a monitor's place in
// a picture of the virtual screen): each pixel shows the picture's pixel
// there, and where the picture ends (a monitor it never saw) black, through
// OpenGL alone and through GDI with it.
TEST_F(WinSurfaceTest, TheDesktopShowsThePartAtTheSurfacesPlaceAndBlackBeyondThePicture) {
  TWindow window(0, 0);
  ASSERT_NE(window.context, nullptr);
  for (const bool gdi : {false, true}) {
    SCOPED_TRACE(gdi ? "GDI and OpenGL" : "OpenGL alone");
    window.surface.WritesThroughGdi = gdi;
    glDrawBuffer(GL_FRONT);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    window.surface.SetDesktopSnapshot(&picture, 10, 6);
    window.surface.CopyFromSnapshot({0, 0, kWidth, kHeight});
    glFlush();
    const std::vector<COLORREF> drawn = window.Drawn();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool inPicture = x + 10 < 40 && y + 6 < 30;
        ASSERT_EQ(drawn[y * kWidth + x], inPicture ? Picture(x + 10, y + 6) : RGB(0, 0, 0)) << x << "," << y;
      }
  }
}

// Two windows, each with its own context, drawn in turn on one thread as the
// driver takes their steps: each step lands in its own window, whichever
// context was current before it.
TEST_F(WinSurfaceTest, SurfacesTakingTurnsEachDrawIntoTheirOwnWindow) {
  TWindow left(0, 0), right(kWidth + 8, 0);
  ASSERT_NE(left.context, nullptr);
  ASSERT_NE(right.context, nullptr);
  left.surface.SetDesktopSnapshot(&picture, 0, 0);
  right.surface.SetDesktopSnapshot(&picture, 20, 20);
  for (TWindow* w : {&left, &right}) {
    w->surface.MakeCurrent();
    glDrawBuffer(GL_FRONT);
  }
  // Row by row, alternating: a current context left by the other window's
  // step each time.
  for (int row = 0; row < kHeight; ++row)
    for (TWindow* w : {&left, &right}) {
      w->surface.MakeCurrent();
      EXPECT_EQ(wglGetCurrentContext(), w->context);
      w->surface.CopyFromSnapshot({0, row, kWidth, row + 1});
      glFlush();
    }
  const std::vector<COLORREF> l = left.Drawn(), r = right.Drawn();
  EXPECT_EQ(l[5 * kWidth + 5], Picture(5, 5));
  EXPECT_EQ(r[5 * kWidth + 5], Picture(25, 25));
  EXPECT_EQ(r[12 * kWidth + 5], RGB(0, 0, 0)) << "beyond the picture";
  // The screen shows the same: each window its own part.
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetPixel(screen, 5, 5), Picture(5, 5));
  EXPECT_EQ(GetPixel(screen, kWidth + 8 + 5, 5), Picture(25, 25));
  ReleaseDC(nullptr, screen);
}

// Across every monitor the wallpaper is the primary's part of the window:
// the saved picture is that part alone, pixel for pixel.
TEST_F(WinSurfaceTest, TheSavedPictureIsTheSavedPartAlone) {
  TWindow window(0, 0);
  ASSERT_NE(window.context, nullptr);
  glDrawBuffer(GL_FRONT);
  window.surface.SetDesktopSnapshot(&picture, 0, 0);
  window.surface.CopyFromSnapshot({0, 0, kWidth, kHeight});
  glFlush();
  window.surface.SetSavedPart({7, 3, 7 + 20, 3 + 15});
  const std::vector<std::string> paths = TWinSurface::WallpaperPaths();
  ASSERT_FALSE(paths.empty());
  window.surface.SavePicture();
  TBmpImage saved;
  ASSERT_TRUE(ReadBmpFile(paths[0], saved)) << paths[0];
  DeleteFileA(paths[0].c_str());
  SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(""), 0);
  ASSERT_EQ(saved.Width, 20);
  ASSERT_EQ(saved.Height, 15);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x) {
      const unsigned char* p = &saved.Bgr[(static_cast<std::size_t>(y) * 20 + x) * 3];
      ASSERT_EQ(RGB(p[2], p[1], p[0]), Picture(x + 7, y + 3)) << x << "," << y;
    }
}

}  // namespace
}  // namespace quindle
