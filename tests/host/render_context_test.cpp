// The render context on a real window under WGL: the pixel format asked
// for, a context that draws into the window (read back through GDI), and
// its release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bmp/bmp_file.h"
#include "classlib/graphics.h"
#include "host/render_context.h"
#include "host/win_surface.h"
#include "scene/build_cycle.h"
#include "scene/draw.h"
#include "scene/gl.h"
#include "scene/growth.h"
#include "scene/pixels.h"
#include "scene/random.h"
#include "scene/run.h"
#include "scene/scene_settings.h"
#include "scene/scene_state.h"
#include "scene/step_driver.h"
#include "settings/config_record.h"
#include "tests/e2e/process_counts.h"
#include "tests/support/program_state.h"

namespace quindle {
namespace {

constexpr std::uint32_t WindowWidth = 160, WindowHeight = 120;

// One window for the suite (a window and its first context take Wine a
// few seconds); every test makes and releases its own context on it.
class WglTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuindleWglTest";
    RegisterClassA(&wc);
    window = CreateWindowExA(WS_EX_TOPMOST, "QuindleWglTest", "wgl test", WS_POPUP | WS_VISIBLE, 0, 0,
                             static_cast<int>(WindowWidth), static_cast<int>(WindowHeight),
                             nullptr, nullptr, wc.hInstance, nullptr);
  }
  static void TearDownTestSuite() { DestroyWindow(window); }

  void SetUp() override {
    ASSERT_NE(window, nullptr);
    ResetProgramState();
    canvas.SetHandle(GetDC(window));
    surface.Attach(&canvas, WindowWidth, WindowHeight);
    PumpThreadMessages();
  }
  void TearDown() override { context.reset(); }

  // The window's pixels as GDI reads them from the screen, rows top-down,
  // B, G, R: what the window shows.
  static std::vector<unsigned char> ScreenPixels() {
    TBmpImage image;
    image.Width = WindowWidth;
    image.Height = WindowHeight;
    HDC screen = GetDC(nullptr);
    RECT at{};
    GetWindowRect(window, &at);
    image.Bgr.resize(WindowWidth * WindowHeight * 3);
    for (int y = 0; y < static_cast<int>(WindowHeight); ++y)
      for (int x = 0; x < static_cast<int>(WindowWidth); ++x) {
        const COLORREF c = GetPixel(screen, at.left + x, at.top + y);
        unsigned char* p = &image.Bgr[(static_cast<std::size_t>(y) * WindowWidth + x) * 3];
        p[0] = GetBValue(c);
        p[1] = GetGValue(c);
        p[2] = GetRValue(c);
      }
    ReleaseDC(nullptr, screen);
    return image.Bgr;
  }

  // One whole run of a 3 x 3 x 3 cube grid as the preview runs it: 27 nodes
  // in the middle of the window.
  void BuildSmallStructure(TGrowth& growth) {
    Config.XCount = Config.YCount = Config.ZCount = 3;
    Config.GridType = grid::Cube;
    Config.DetailLevel = 8;
    Config.NodeSize = 0.3;
    DriveOneRun(platform, surface, growth, Bounded(Config), TRunStyle{});
  }

  static HWND window;
  // The preview's kind of surface and platform: a plain message pump, no
  // saver window (black backdrop, no save, hold or wipe).
  classlib::TCanvas canvas;
  TWinSurface surface;
  TWinPlatform platform{PumpThreadMessages};
  std::optional<TWindowRenderContext> context;
};

HWND WglTest::window = nullptr;

TEST(RequestedPixelFormatTest, AsksForAWindowSingleBufferedRgba24Depth32) {
  PIXELFORMATDESCRIPTOR expected;
  std::memset(&expected, 0, sizeof expected);
  expected.nSize = 40;
  expected.nVersion = 1;
  expected.dwFlags = 0x24;
  expected.iPixelType = 0;
  expected.cColorBits = 24;
  expected.cDepthBits = 32;
  EXPECT_EQ(std::memcmp(&RequestedPixelFormat, &expected, sizeof expected), 0);
}

TEST_F(WglTest, ContextIsCurrentOnTheWindowAndDrawsIntoIt) {
  context.emplace(window);
  const HDC dc = context->Dc();
  ASSERT_NE(context->Context(), nullptr);
  EXPECT_EQ(wglGetCurrentContext(), context->Context());
  EXPECT_EQ(wglGetCurrentDC(), dc);
  PIXELFORMATDESCRIPTOR got = {};
  DescribePixelFormat(dc, GetPixelFormat(dc), sizeof got, &got);
  EXPECT_TRUE(got.dwFlags & PFD_SUPPORT_OPENGL);
  EXPECT_TRUE(got.dwFlags & PFD_DRAW_TO_WINDOW);
  EXPECT_GE(got.cDepthBits, 24);

  // A white cube at the model origin, seen head-on: its lit front face
  // covers the centre of the window; the corner stays black.
  Config.NodeSize = 0.5;
  TRunValues run{};
  run.Diagonal = std::sqrt(27.0);
  run.RunNodesType = nodes::Cube;
  glDrawBuffer(GL_FRONT);
  SetupProjection(WindowWidth, WindowHeight);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(0, 0, -(run.Diagonal / 2 + 1));
  SetupSceneState(surface, Bounded(Config), run.Diagonal);
  glViewport(0, 0, WindowWidth, WindowHeight);
  TGrowth growth;
  growth.AddNode(0, 0, 0, 0x00FFFFFF);
  GLUquadric* quadric = gluNewQuadric();
  DrawNode(quadric, growth.Newest(), run, Bounded(Config), TTurn{});
  gluDeleteQuadric(quadric);
  glFlush();
  glFinish();
  const COLORREF centre = GetPixel(dc, static_cast<int>(WindowWidth / 2), static_cast<int>(WindowHeight / 2));
  EXPECT_NEAR(GetRValue(centre), 197, 6);
  EXPECT_NEAR(GetGValue(centre), 197, 6);
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0, 0, 0));
}

// A whole run as the preview runs it, on the window: the structure shows.
TEST_F(WglTest, ARunDrawsTheStructureOnTheWindow) {
  context.emplace(window);
  const HDC dc = context->Dc();
  TGrowth growth;
  BuildSmallStructure(growth);
  glFinish();
  EXPECT_EQ(growth.NodeCount(), 27);
  int lit = 0;
  for (int y = 0; y < static_cast<int>(WindowHeight); y += 4)
    for (int x = 0; x < static_cast<int>(WindowWidth); x += 4) lit += GetPixel(dc, x, y) != RGB(0, 0, 0);
  EXPECT_GT(lit, 20);
}

// The wipe's black rows reach the screen through OpenGL as well as GDI: a
// driver that never shows GDI's pixels on an OpenGL window (played by the
// surface writing without GDI) still wipes the picture to black, row for
// row, as GDI and OpenGL together do. A whole full-screen run on black,
// its hold and its wipe's pauses taking no time.
TEST_F(WglTest, TheWipeGoesBlackRowForRowWithAndWithoutGdi) {
  context.emplace(window);
  for (const bool gdi : {true, false}) {
    SCOPED_TRACE(gdi ? "GDI and OpenGL" : "OpenGL alone");
    surface.WritesThroughGdi = gdi;
    glDrawBuffer(GL_FRONT);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    ASSERT_EQ(GetPixel(GetDC(window), 5, 5), RGB(255, 255, 255));
    struct TQuickPlatform : TWinPlatform {
      using TWinPlatform::TWinPlatform;
      double Now() override { return clock; }
      void SleepUntil(double at) override { clock = std::max(clock, at); }
      double clock = 0;
    } quick{PumpThreadMessages};
    Config.XCount = Config.YCount = Config.ZCount = 3;
    Config.GridType = grid::Cube;
    Config.DetailLevel = 6;
    Config.ClearScreen = 1;
    TGrowth growth;
    DriveOneRun(quick, surface, growth, Bounded(Config), TRunStyle{true});
    glFinish();
    const std::vector<unsigned char> shown = ScreenPixels();
    for (int y = 0; y < static_cast<int>(WindowHeight); ++y)
      for (int x = 0; x < static_cast<int>(WindowWidth); ++x)
        ASSERT_EQ(shown[(static_cast<std::size_t>(y) * WindowWidth + x) * 3 + 1], 0) << "row " << y << ", column " << x;
    const std::vector<unsigned char> drawn = ReadFrontBuffer(WindowWidth, WindowHeight);
    for (const unsigned char v : drawn) ASSERT_EQ(v, 0) << "OpenGL's own picture";
  }
}

// The saved picture is read through OpenGL while a context is current: the
// file is what the screen shows, and the same file as the GDI copy gives
// where both see one picture (here; without a context only GDI can read).
TEST_F(WglTest, TheSavedPictureIsTheScreensPixelsReadThroughOpenGL) {
  context.emplace(window);
  TGrowth growth;
  BuildSmallStructure(growth);
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  const std::string viaGl = std::string(folder) + "quindle-save-gl.bmp";
  const std::string viaGdi = std::string(folder) + "quindle-save-gdi.bmp";
  surface.SaveImage(viaGl);
  const std::vector<unsigned char> shown = ScreenPixels();
  context.reset();
  ASSERT_EQ(wglGetCurrentContext(), nullptr);
  surface.SaveImage(viaGdi);

  TBmpImage gl, gdi;
  ASSERT_TRUE(ReadBmpFile(viaGl, gl));
  ASSERT_TRUE(ReadBmpFile(viaGdi, gdi));
  EXPECT_EQ(gl.Width, static_cast<int>(WindowWidth));
  EXPECT_EQ(gl.Height, static_cast<int>(WindowHeight));
  int lit = 0;
  for (std::size_t i = 0; i < gl.Bgr.size(); i += 3) lit += gl.Bgr[i] != 0 || gl.Bgr[i + 1] != 0 || gl.Bgr[i + 2] != 0;
  EXPECT_GT(lit, 200) << "the structure is in the picture";
  EXPECT_TRUE(gl.Bgr == shown) << "the file is what the screen shows";
  EXPECT_TRUE(gl.Bgr == gdi.Bgr) << "the OpenGL read and the GDI copy differ";
  DeleteFileA(viaGl.c_str());
  DeleteFileA(viaGdi.c_str());
  EXPECT_THROW(surface.SaveImage(std::string(folder) + "no-such-folder\\deeper\\x.bmp"), ESaveError);
}

TEST_F(WglTest, ReleaseLeavesNoCurrentContext) {
  context.emplace(window);
  ASSERT_NE(wglGetCurrentContext(), nullptr);
  context.reset();
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetCurrentDC(), nullptr);
  // The window takes a new context afterwards, as the setup dialog's
  // Preview does with every new saver window.
  context.emplace(window);
  EXPECT_NE(wglGetCurrentContext(), nullptr);
}

// Run on a display without GLX (tools/wine-session with WINE_SESSION_GLX=off):
// there no pixel format can be set and no context made, and the window runs
// all the same. Its device context is given back all the same too: on a
// window of a class without a DC of its own (as the preview's child is)
// every DC kept takes one of the system's, and the next GetDC makes a new
// one, so holders made one after another must not add to the process's GDI
// objects.
TEST(WithoutGlx, NoContextIsMadeAndEveryDeviceContextIsGivenBack) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "QuindleNoGlxTest";
  RegisterClassA(&wc);
  const HWND window = CreateWindowExA(0, wc.lpszClassName, "no glx", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr,
                                      nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  const auto gdiObjects = [] { return testhost::CountProcess(GetCurrentProcessId()).gdiObjects; };
  {
    // The first DC of a window and the first try at a pixel format may
    // make objects that stay; they are not what is counted.
    const TWindowRenderContext first(window);
    ASSERT_EQ(first.Context(), nullptr) << "the display offers OpenGL: this test needs one without GLX";
    EXPECT_NE(first.Dc(), nullptr);
  }
  const long before = gdiObjects();
  ASSERT_GT(before, 0) << "the process's GDI objects cannot be counted";
  constexpr int Holders = 16;
  for (int i = 0; i < Holders; ++i) {
    const TWindowRenderContext held(window);
    EXPECT_EQ(held.Context(), nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
  }
  EXPECT_LT(gdiObjects() - before, Holders / 2) << "device contexts kept after their holders went";
  DestroyWindow(window);
}

}  // namespace
}  // namespace quindle
