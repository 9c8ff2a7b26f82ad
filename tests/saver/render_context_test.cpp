// The render context on a real window under WGL: the pixel format asked
// for, a context that draws into the window (read back through GDI), and
// its release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "host/render_context.h"
#include "scene/build_cycle.h"
#include "scene/draw.h"
#include "scene/gl.h"
#include "scene/growth.h"
#include "scene/random.h"
#include "scene/run.h"
#include "scene/scene_settings.h"
#include "scene/scene_state.h"
#include "settings/config_record.h"
#include "tests/support/program_state.h"

namespace quindle {
namespace {

constexpr std::uint32_t WindowWidth = 160, WindowHeight = 120;

// The preview's side of the window services: a plain message pump, no saver
// window (black backdrop, no save, hold or wipe).
class PlainSurface : public BuildSurface {
 public:
  std::uint32_t Width() const override { return WindowWidth; }
  std::uint32_t Height() const override { return WindowHeight; }
  bool StopRequested() const override { return false; }
  bool RestartRequested() const override { return false; }
  void ClearRestartRequest() override {}
  bool SaverFormExists() override { return false; }
  void PumpMessages() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  void Sleep(unsigned ms) override { ::Sleep(ms); }
  void CopyFromSnapshot(int, int, int, int) override {}
  void DrawBlackLine(int, int, int) override {}
  void SaveImage(const std::string& path) override { throw ESaveError(path); }
  void SetWallpaper(const std::string&) override {}
  std::vector<std::string> WallpaperPaths() override { return {}; }
};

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
    surface.PumpMessages();
  }
  void TearDown() override {
    if (wglGetCurrentContext()) ReleaseRenderContext(window, context);
  }

  static HWND window;
  PlainSurface surface;
  HGLRC context = nullptr;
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
  HDC dc = GetDC(window);
  context = CreateRenderContext(dc);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(wglGetCurrentContext(), context);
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
TEST_F(WglTest, BuildOnceDrawsTheStructureOnTheWindow) {
  HDC dc = GetDC(window);
  context = CreateRenderContext(dc);
  Config.XCount = Config.YCount = Config.ZCount = 3;
  Config.GridType = grid::Cube;
  Config.DetailLevel = 8;
  Config.NodeSize = 0.3;
  TGrowth growth;
  BuildOnce(surface, growth, Bounded(Config));
  glFinish();
  EXPECT_EQ(growth.NodeCount(), 27);
  int lit = 0;
  for (int y = 0; y < static_cast<int>(WindowHeight); y += 4)
    for (int x = 0; x < static_cast<int>(WindowWidth); x += 4) lit += GetPixel(dc, x, y) != RGB(0, 0, 0);
  EXPECT_GT(lit, 20);
}

TEST_F(WglTest, ReleaseLeavesNoCurrentContext) {
  context = CreateRenderContext(GetDC(window));
  ASSERT_NE(wglGetCurrentContext(), nullptr);
  ReleaseRenderContext(window, context);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetCurrentDC(), nullptr);
  // The window takes a new context afterwards, as the setup dialog's
  // Preview does with every new saver window.
  context = CreateRenderContext(GetDC(window));
  EXPECT_NE(wglGetCurrentContext(), nullptr);
}

}  // namespace
}  // namespace quindle
