// TfrmMain as the setup dialog's Preview makes it: an ordinary form over
// the whole screen with its render context, fed real window messages.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bmp/bmp_file.h"
#include "classlib/application.h"
#include "host/fpu.h"
#include "host/saver_form.h"
#include "host/win_surface.h"
#include "scene/growth.h"
#include "settings/config_record.h"
#include "settings/monitors.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

using classlib::Application;
using quindle::Config;
using quindle::SaverForm;
using quindle::TfrmMain;

namespace {

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 20000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Application.ProcessMessages();
    Sleep(1);
  }
  return true;
}

void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    Application.ProcessMessages();
    Sleep(1);
  }
}

bool ScreenSaverRunning() {
  BOOL running = FALSE;
  SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
  return running != FALSE;
}

// The cursor's display count, left as it was.
int CursorCount() {
  const int count = ShowCursor(TRUE) - 1;
  ShowCursor(FALSE);
  return count;
}

class SaverFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quindle::ResetConfiguration();
    growth.Reset();
    // A tiny structure at the lowest detail: a build takes moments.
    Config.XCount = Config.YCount = Config.ZCount = 3;
    Config.DetailLevel = 3;
    GetCursorPos(&cursor_);
  }

  void TearDown() override {
    if (SaverForm != nullptr) classlib::TForm::Free(SaverForm);
    SaverForm = nullptr;
    PumpFor(20);  // a release already posted
    Application.Reset();
  }

  // The way the setup dialog's Preview opens it; timer off: no builds.
  // What the form's close handler saw is kept in closed_.
  // The render tick is held back while the form opens (its making can take
  // longer than the tick's interval under Wine): the first build starts in
  // the test's own pumping, after it has set up what watches the build.
  TfrmMain& Open(bool timer) {
    SaverForm = new TfrmMain(growth);
    SaverForm->RenderTimer.SetEnabled(false);
    closed_ = Closed{};
    TfrmMain* form = SaverForm;
    const auto close = form->OnClose;
    form->OnClose = [this, form, close](classlib::TForm& sender, classlib::TCloseAction& action) {
      close(sender, action);
      if (action == classlib::TCloseAction::caNone) return;
      closed_ = Closed{true, form->Platform.StopRequested(), form->Busy};
    };
    SaverForm->Create();
    SaverForm->Show();
    window_ = SaverForm->Handle();
    PumpFor(30);
    if (timer) SaverForm->RenderTimer.SetEnabled(true);
    return *SaverForm;
  }

  void MoveMouseTo(int x, int y) { SendMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }

  // The form's state when it closed.
  struct Closed {
    bool closed = false, stopRequested = false, busy = false;
  };

  quindle::TGrowth growth;
  POINT cursor_{};
  HWND window_ = nullptr;
  Closed closed_;
};

TEST_F(SaverFormTest, CoversTheScreenAndHoldsTheSystemStateUntilItIsFreed) {
  const int cursorBefore = CursorCount();
  TfrmMain& form = Open(false);
  RECT bounds{};
  GetWindowRect(window_, &bounds);
  EXPECT_EQ(bounds.left, 0);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(bounds.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(form.Surface.Canvas(), &form.Canvas());
  EXPECT_EQ(form.Surface.Width(), static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
  EXPECT_EQ(form.Surface.Height(), static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
  EXPECT_TRUE(ScreenSaverRunning());
  EXPECT_EQ(CursorCount(), cursorBefore - 1);

  classlib::TForm::Free(SaverForm);
  SaverForm = nullptr;
  EXPECT_FALSE(ScreenSaverRunning());
  EXPECT_EQ(CursorCount(), cursorBefore);
}

// Over the whole screen the saver is nothing to switch to: owned by the
// hidden application window and a tool window, so no taskbar button and no
// Alt+Tab entry.
TEST_F(SaverFormTest, HasNoTaskbarButtonAndNoAltTabEntry) {
  Open(false);
  EXPECT_EQ(GetWindow(window_, GW_OWNER), Application.Handle());
  const LONG exStyle = GetWindowLongA(window_, GWL_EXSTYLE);
  EXPECT_NE(exStyle & WS_EX_TOOLWINDOW, 0);
  EXPECT_EQ(exStyle & WS_EX_APPWINDOW, 0);
  EXPECT_FALSE(IsWindowVisible(Application.Handle()));
}

// Posts WM_CLOSE to the saver window once a build has drawn some nodes,
// then a key press; ticks are delivered by the build's own message pumping,
// between nodes.
struct CloseWatch {
  HWND window = nullptr;
  TfrmMain* form = nullptr;
  const quindle::TGrowth* growth = nullptr;
  int step = 0;
  int countAtClose = 0;
} watch;

void CALLBACK CloseDuringBuild(HWND, UINT, UINT_PTR, DWORD) {
  if (watch.step == 0 && watch.form->Busy && watch.growth->NodeCount() > 20) {
    watch.countAtClose = watch.growth->NodeCount();
    PostMessageA(watch.window, WM_CLOSE, 0, 0);
    watch.step = 1;
  } else if (watch.step == 1) {
    PostMessageA(watch.window, WM_KEYDOWN, VK_SPACE, 1);
    watch.step = 2;
  }
}

// A close request from outside (the taskbar's "Close window", Task
// Manager's "End task") while a build draws: the build ends after its
// current node, the form is closed and freed only then, and a key press
// after it finds nothing freed under it.
TEST_F(SaverFormTest, ACloseFromOutsideDuringABuildStopsItAndClosesAfterIt) {
  // The largest cube grid: a whole build takes far longer than the test.
  Config.XCount = Config.YCount = Config.ZCount = 30;
  Config.GridType = quindle::grid::Cube;
  const int cursorBefore = CursorCount();
  TfrmMain& form = Open(true);
  watch = CloseWatch{window_, &form, &growth};
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, CloseDuringBuild);
  const bool closed = PumpUntil([] { return SaverForm == nullptr && watch.step == 2; });
  const bool freed = PumpUntil([&] { return !IsWindow(window_); });
  KillTimer(nullptr, timer);
  ASSERT_TRUE(closed) << "the form was not closed";
  ASSERT_TRUE(freed) << "the form was not freed";
  EXPECT_TRUE(closed_.closed);
  EXPECT_TRUE(closed_.stopRequested);
  EXPECT_FALSE(closed_.busy);
  EXPECT_LT(growth.NodeCount(), watch.countAtClose + 200) << "the build ran on after the close";
  EXPECT_FALSE(ScreenSaverRunning());
  EXPECT_EQ(CursorCount(), cursorBefore);
}

// Anything other than a failed save that escapes a build: the saver stops
// and closes as after input, the system state given back.
TEST_F(SaverFormTest, AnyOtherFailureOfABuildClosesTheSaver) {
  const int cursorBefore = CursorCount();
  TfrmMain& form = Open(false);
  int builds = 0;
  form.Build = [&builds] {
    ++builds;
    throw std::runtime_error("out of something");
  };
  form.RenderTimer.SetEnabled(true);
  ASSERT_TRUE(PumpUntil([] { return SaverForm == nullptr; }));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); }));
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(closed_.stopRequested);
  EXPECT_FALSE(closed_.busy);
  EXPECT_FALSE(ScreenSaverRunning());
  EXPECT_EQ(CursorCount(), cursorBefore);
}

// The setup dialog's Preview when the saver window cannot be made: nothing
// is left pointing at it, and what its creation had done is undone.
TEST_F(SaverFormTest, ASaverWindowThatCannotBeMadeLeavesNothingBehind) {
  const int cursorBefore = CursorCount();
  auto* form = new TfrmMain(growth);
  const auto create = form->OnCreate;
  form->OnCreate = [create](classlib::TForm& sender) {
    create(sender);  // the whole set-up, cursor and flag included
    throw std::runtime_error("no more windows");
  };
  EXPECT_FALSE(quindle::RunSaverWindow(growth, form));
  EXPECT_EQ(SaverForm, nullptr);
  EXPECT_FALSE(ScreenSaverRunning());
  EXPECT_EQ(CursorCount(), cursorBefore);
}

TEST_F(SaverFormTest, FiveMouseMovesAreToleratedAndTheSixthStops) {
  struct Case {
    const char* name;
    bool ignoreMouse;
    int moves;    // each to a new place
    int repeats;  // then this many to the same place again
    bool stops;
  };
  const Case cases[] = {
      {"five moves", false, 5, 0, false},
      {"sixth move", false, 6, 0, true},
      {"five moves, then the same place again and again", false, 5, 10, false},
      {"IgnoreMouse", true, 30, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config.IgnoreMouse = c.ignoreMouse ? 1 : 0;
    Open(false);
    // A move to where the cursor already stands is none (the system sends
    // one when the window appears under it).
    MoveMouseTo(cursor_.x, cursor_.y);
    int x = cursor_.x;
    for (int i = 0; i < c.moves; ++i) MoveMouseTo(x += 3, cursor_.y);
    for (int i = 0; i < c.repeats; ++i) MoveMouseTo(x, cursor_.y);
    EXPECT_EQ(SaverForm->Platform.StopRequested(), c.stops);
    classlib::TForm::Free(SaverForm);
    SaverForm = nullptr;
  }
}

// Input as the system delivers it, and whether it stops the saver.
struct InputCase {
  const char* name;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool stops;
};
const InputCase kInputs[] = {
    {"a letter", WM_KEYDOWN, 'A', 0x001E0001, true},
    {"Escape", WM_KEYDOWN, VK_ESCAPE, 0x00010001, true},
    {"Alt alone", WM_SYSKEYDOWN, VK_MENU, 0x20380001, true},
    {"F10", WM_SYSKEYDOWN, VK_F10, 0x00440001, true},
    {"Alt+F4", WM_SYSKEYDOWN, VK_F4, 0x203E0001, true},
    {"left button", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10), true},
    {"right button", WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10), true},
    {"middle button", WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(10, 10), true},
    {"wheel", WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(10, 10), false},
};

TEST_F(SaverFormTest, EveryKeyAndButtonStopsButNothingClosesTheWindowDirectly) {
  for (const InputCase& c : kInputs) {
    SCOPED_TRACE(c.name);
    Open(false);
    SendMessageA(window_, c.msg, c.wParam, c.lParam);
    PumpFor(30);
    EXPECT_EQ(SaverForm->Platform.StopRequested(), c.stops);
    // Only the render timer closes the form, after a build has returned.
    ASSERT_NE(SaverForm, nullptr);
    EXPECT_TRUE(IsWindowVisible(window_));
    classlib::TForm::Free(SaverForm);
    SaverForm = nullptr;
  }
}

TEST_F(SaverFormTest, AStopRequestClosesAndFreesTheFormAfterTheNextBuild) {
  const int cursorBefore = CursorCount();
  Open(true).Platform.RequestStop();
  ASSERT_TRUE(PumpUntil([] { return SaverForm == nullptr; }));
  EXPECT_TRUE(closed_.closed);
  EXPECT_FALSE(closed_.busy);
  // Closing released the form: it is freed once the release is handled.
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); }));
  EXPECT_FALSE(ScreenSaverRunning());
  EXPECT_EQ(CursorCount(), cursorBefore);
}

// --- the covers of the other monitors ---

// Rectangles on the test's one screen standing for other monitors: the
// covers are real windows there, above the saver's (they are top-most).
const RECT kLeft{40, 60, 240, 210}, kMiddle{300, 200, 500, 350}, kRight{600, 400, 800, 560};

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT WindowBounds(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

class CoversTest : public SaverFormTest {
 protected:
  // The saver with covers over the monitors that `monitors` names.
  TfrmMain& OpenWithCovers(bool timer = false) {
    SaverForm = new TfrmMain(growth);
    SaverForm->Covers.Monitors = [this] { return monitors; };
    SaverForm->RenderTimer.SetEnabled(false);  // as in Open
    SaverForm->Create();
    SaverForm->Show();
    window_ = SaverForm->Handle();
    PumpFor(30);
    if (timer) SaverForm->RenderTimer.SetEnabled(true);
    return *SaverForm;
  }
  std::vector<HWND> Covers() const { return SaverForm->Covers.Windows(); }

  std::vector<RECT> monitors{kLeft, kRight};
};

TEST_F(CoversTest, EveryOtherMonitorGetsABlackTopMostCoverThatGoesWithTheForm) {
  OpenWithCovers();
  const std::vector<HWND> covers = Covers();
  ASSERT_EQ(covers.size(), 2u);
  for (std::size_t i = 0; i < covers.size(); ++i) {
    SCOPED_TRACE(i);
    HWND cover = covers[i];
    EXPECT_TRUE(IsWindowVisible(cover));
    EXPECT_TRUE(Same(WindowBounds(cover), monitors[i]));
    const LONG exStyle = GetWindowLongA(cover, GWL_EXSTYLE);
    EXPECT_NE(exStyle & WS_EX_TOPMOST, 0);
    // No taskbar button, no Alt+Tab entry, no caption or frame.
    EXPECT_NE(exStyle & WS_EX_TOOLWINDOW, 0);
    EXPECT_EQ(exStyle & WS_EX_APPWINDOW, 0);
    EXPECT_EQ(GetWindow(cover, GW_OWNER), Application.Handle());
    EXPECT_EQ(GetWindowLongA(cover, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
    // Black on the screen, corner to corner.
    HDC screen = GetDC(nullptr);
    const RECT& r = monitors[i];
    for (const POINT p : {POINT{r.left, r.top}, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                          POINT{r.right - 1, r.bottom - 1}})
      EXPECT_EQ(GetPixel(screen, p.x, p.y), RGB(0, 0, 0)) << p.x << "," << p.y;
    ReleaseDC(nullptr, screen);
    // No cursor over it.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    SendMessageA(cover, WM_SETCURSOR, reinterpret_cast<WPARAM>(cover), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), nullptr);
  }
  // The saver keeps the keyboard; it is the one window with the primary's size.
  EXPECT_EQ(GetForegroundWindow(), window_);
  EXPECT_TRUE(Same(WindowBounds(window_), RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
  classlib::TForm::Free(SaverForm);
  SaverForm = nullptr;
  for (HWND cover : covers) EXPECT_FALSE(IsWindow(cover));
}

// WM_DISPLAYCHANGE: monitors added, removed, all gone, back again. A cover
// whose monitor is still there is the same window.
TEST_F(CoversTest, TheCoversFollowTheMonitorsOnADisplayChange) {
  struct Step {
    const char* name;
    std::vector<RECT> monitors;
  };
  const Step steps[] = {
      {"one removed, one added", {kRight, kMiddle}},
      {"one added", {kLeft, kRight, kMiddle}},
      {"all removed", {}},
      {"one back", {kMiddle}},
  };
  OpenWithCovers();
  std::vector<HWND> before = Covers();
  std::vector<RECT> shown = monitors;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    monitors = step.monitors;
    SendMessageA(window_, WM_DISPLAYCHANGE, 24, MAKELPARAM(1024, 768));
    const std::vector<HWND> after = Covers();
    ASSERT_EQ(after.size(), monitors.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_TRUE(IsWindowVisible(after[i]));
      EXPECT_TRUE(Same(WindowBounds(after[i]), monitors[i]));
      for (std::size_t j = 0; j < shown.size(); ++j)
        if (Same(shown[j], monitors[i])) {
          EXPECT_EQ(after[i], before[j]) << "a kept monitor's cover was made anew";
        }
    }
    for (std::size_t j = 0; j < shown.size(); ++j) {
      const bool kept = std::any_of(monitors.begin(), monitors.end(), [&](const RECT& m) { return Same(m, shown[j]); });
      EXPECT_EQ(IsWindow(before[j]) != FALSE, kept) << "the cover of a monitor that is gone outlived it";
    }
    before = after;
    shown = monitors;
  }
  // The saver itself kept its place and size.
  EXPECT_TRUE(Same(WindowBounds(window_), RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
}

TEST_F(CoversTest, EveryKeyAndButtonOnACoverStopsTheSaverAsOnItsOwnWindow) {
  for (const InputCase& c : kInputs) {
    SCOPED_TRACE(c.name);
    OpenWithCovers();
    SendMessageA(Covers()[1], c.msg, c.wParam, c.lParam);
    PumpFor(30);
    EXPECT_EQ(SaverForm->Platform.StopRequested(), c.stops);
    ASSERT_NE(SaverForm, nullptr);
    for (HWND cover : Covers()) EXPECT_TRUE(IsWindowVisible(cover)) << "input closed a cover";
    classlib::TForm::Free(SaverForm);
    SaverForm = nullptr;
  }
}

// One allowance for the saver and its covers: moves on either count, and a
// move onto a cover at the place the cursor was last seen is none.
TEST_F(CoversTest, MouseMovesCountTogetherOnTheSaverAndItsCovers) {
  struct Case {
    const char* name;
    bool ignoreMouse;
    int onSaver, onCover;  // moves to new places, first on the saver, then on a cover
    bool stops;
  };
  const Case cases[] = {
      {"three and two", false, 3, 2, false},
      {"three and three", false, 3, 3, true},
      {"none and six", false, 0, 6, true},
      {"IgnoreMouse", true, 10, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config.IgnoreMouse = c.ignoreMouse ? 1 : 0;
    OpenWithCovers();
    HWND cover = Covers()[0];
    // The cursor where the form saw it last, told in the cover's coordinates.
    SendMessageA(cover, WM_MOUSEMOVE, 0, MAKELPARAM(cursor_.x - kLeft.left, cursor_.y - kLeft.top));
    int x = cursor_.x;
    for (int i = 0; i < c.onSaver; ++i) MoveMouseTo(x += 3, cursor_.y);
    for (int i = 0; i < c.onCover; ++i)
      SendMessageA(cover, WM_MOUSEMOVE, 0, MAKELPARAM((x += 3) - kLeft.left, cursor_.y - kLeft.top));
    EXPECT_EQ(SaverForm->Platform.StopRequested(), c.stops);
    classlib::TForm::Free(SaverForm);
    SaverForm = nullptr;
  }
}

// A click on a cover while a build draws: the build ends after its node,
// then the form closes and every cover goes with it. The click is posted
// from a thread timer, whose ticks the build's own pumping delivers.
struct CoverClick {
  HWND cover = nullptr;
  TfrmMain* form = nullptr;
  const quindle::TGrowth* growth = nullptr;
  int countAtClick = 0;
} coverClick;

void CALLBACK ClickCoverDuringBuild(HWND, UINT, UINT_PTR, DWORD) {
  if (coverClick.countAtClick == 0 && coverClick.form->Busy && coverClick.growth->NodeCount() > 20) {
    coverClick.countAtClick = coverClick.growth->NodeCount();
    PostMessageA(coverClick.cover, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  }
}

TEST_F(CoversTest, AClickOnACoverDuringABuildEndsTheSaverAfterTheBuild) {
  // The largest cube grid: a whole build takes far longer than the test.
  Config.XCount = Config.YCount = Config.ZCount = 30;
  Config.GridType = quindle::grid::Cube;
  const int cursorBefore = CursorCount();
  TfrmMain& form = OpenWithCovers(true);
  const std::vector<HWND> covers = Covers();
  coverClick = CoverClick{covers[1], &form, &growth};
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, ClickCoverDuringBuild);
  const bool closed = PumpUntil([] { return SaverForm == nullptr; });
  const bool freed = PumpUntil([&] { return !IsWindow(window_); });
  KillTimer(nullptr, timer);
  ASSERT_TRUE(closed) << "the saver was not closed";
  ASSERT_TRUE(freed) << "the saver was not freed";
  EXPECT_GT(coverClick.countAtClick, 0);
  EXPECT_LT(growth.NodeCount(), coverClick.countAtClick + 200) << "the build ran on after the click";
  for (HWND cover : covers) EXPECT_FALSE(IsWindow(cover));
  EXPECT_FALSE(ScreenSaverRunning());
  EXPECT_EQ(CursorCount(), cursorBefore);
}

// A close request on a cover from outside is one on the saver: it closes
// (and takes the covers with it) rather than leaving a monitor bare.
TEST_F(CoversTest, ACloseRequestOnACoverClosesTheSaver) {
  OpenWithCovers();
  const std::vector<HWND> covers = Covers();
  PostMessageA(covers[0], WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return SaverForm == nullptr; }));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); }));
  for (HWND cover : covers) EXPECT_FALSE(IsWindow(cover));
}

// Directories where the wallpaper files would go: no path can be written.
// A wallpaper file already there (an earlier run's) is put aside meanwhile.
class UnwritableWallpaper {
 public:
  UnwritableWallpaper() {
    for (const std::string& path : quindle::TWinSurface::WallpaperPaths()) {
      const std::string folder = path.substr(0, path.find_last_of('\\'));
      if (CreateDirectoryA(folder.c_str(), nullptr)) folders_.push_back(folder);
      const std::string aside = path + ".aside";
      if (MoveFileExA(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) aside_.push_back(path);
      if (CreateDirectoryA(path.c_str(), nullptr)) made_.push_back(path);
    }
  }
  ~UnwritableWallpaper() {
    for (const std::string& path : made_) RemoveDirectoryA(path.c_str());
    for (const std::string& path : aside_) MoveFileA((path + ".aside").c_str(), path.c_str());
    for (const std::string& folder : folders_) RemoveDirectoryA(folder.c_str());
  }
  std::size_t Count() const { return made_.size(); }

 private:
  std::vector<std::string> made_, aside_, folders_;
};

// Watches the structures from inside the build's own message pumping: a
// node count lower than the highest seen is the next structure's start.
struct NextBuildWatch {
  const quindle::TGrowth* growth = nullptr;
  int most = 0;
  bool next = false;
} nextBuild;

void CALLBACK WatchForTheNextBuild(HWND, UINT, UINT_PTR, DWORD) {
  const int nodes = nextBuild.growth->NodeCount();
  if (nodes < nextBuild.most) nextBuild.next = true;
  nextBuild.most = std::max(nextBuild.most, nodes);
  // A stop still closes it.
  if (nextBuild.next && SaverForm != nullptr) SaverForm->Platform.RequestStop();
}

TEST_F(SaverFormTest, ABuildWhosePictureCannotBeSavedLetsTheSaverGoOn) {
  UnwritableWallpaper blocked;
  ASSERT_EQ(blocked.Count(), 2u);
  Config.SaveWallpaper = 1;
  char wallpaperBefore[MAX_PATH] = {};
  SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, wallpaperBefore, 0);

  // A whole structure grows, its save fails; the window stays and the next
  // structure starts.
  nextBuild = NextBuildWatch{&growth};
  Open(true);
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, WatchForTheNextBuild);
  const bool closed = PumpUntil([] { return SaverForm == nullptr; });
  KillTimer(nullptr, timer);
  ASSERT_TRUE(closed);
  EXPECT_GT(nextBuild.most, 1) << "the first structure did not grow";
  EXPECT_TRUE(nextBuild.next) << "no build after the failed save";
  char wallpaperAfter[MAX_PATH] = {};
  SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, wallpaperAfter, 0);
  EXPECT_STREQ(wallpaperAfter, wallpaperBefore);
  EXPECT_FALSE(closed_.busy);
}

TEST_F(SaverFormTest, SaveImageThrowsSaveErrorNamingTheFile) {
  TfrmMain& form = Open(false);
  UnwritableWallpaper blocked;
  const std::string path = quindle::TWinSurface::WallpaperPaths().front();
  try {
    form.Surface.SaveImage(path);
    FAIL() << "no exception";
  } catch (const quindle::ESaveError& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

// --- the other ways of using several monitors ---

// Steps run from a thread timer inside the build's own message pumping, one
// per tick, each waiting (returning false) until what it needs is there.
// A step that never comes true fails the test and stops the saver, so
// that the build (and with it the test's pumping) returns.
struct BuildScript {
  std::vector<std::function<bool()>> steps;
  std::size_t next = 0;
  DWORD since = 0;  // when the current step began waiting
  bool abandoned = false;
  bool Finished() const { return next >= steps.size(); }
} buildScript;

void CALLBACK RunBuildScript(HWND, UINT, UINT_PTR, DWORD) {
  BuildScript& script = buildScript;
  if (script.Finished()) return;
  if (script.steps[script.next]()) {
    ++script.next;
    script.since = GetTickCount();
  } else if (GetTickCount() - script.since > 30000) {
    ADD_FAILURE() << "script step " << script.next << " did not come true within 30 s";
    script.abandoned = true;
    script.next = script.steps.size();
    if (SaverForm != nullptr) SaverForm->Platform.RequestStop();
  }
}

// Whether more than `least` pixels of the screen inside r, on a grid, are
// not black.
bool LitIn(const RECT& r, int least = 5) {
  HDC screen = GetDC(nullptr);
  int lit = 0;
  for (int y = r.top + 1; y < r.bottom && lit <= least; y += 3)
    for (int x = r.left + 1; x < r.right && lit <= least; x += 3) lit += GetPixel(screen, x, y) != RGB(0, 0, 0);
  ReleaseDC(nullptr, screen);
  return lit > least;
}

class MonitorsWayTest : public SaverFormTest {
 protected:
  void TearDown() override {
    quindle::MonitorsWay = quindle::defaults::Monitors;
    SaverFormTest::TearDown();
  }
  // The saver in a way, over the layout `monitors` names (rectangles of the
  // test's one screen), its builds running.
  TfrmMain& OpenIn(quindle::TMonitorsWay way) {
    quindle::MonitorsWay = way;
    SaverForm = new TfrmMain(growth);
    SaverForm->Monitors = [this] { return monitors; };
    SaverForm->Create();
    SaverForm->Show();
    window_ = SaverForm->Handle();
    return *SaverForm;
  }
  // Runs the script inside the builds until the form has closed.
  bool RunScript() {
    buildScript.next = 0;
    buildScript.since = GetTickCount();
    buildScript.abandoned = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, RunBuildScript);
    const bool closed = PumpUntil([] { return SaverForm == nullptr; }, 60000);
    KillTimer(nullptr, timer);
    return closed && buildScript.Finished() && !buildScript.abandoned;
  }

  std::vector<quindle::TDisplayMonitor> monitors;
};

const quindle::TStepLane* LaneOf(const TfrmMain& form, std::size_t i) { return form.Screens.Lanes().at(i); }

// Each its own structure: every other monitor a screen whose run grows a
// structure of its own while the primary's grows; during the build a
// monitor taken away loses its screen, one plugged in gets one with a run,
// one that grew wider keeps its window, moved over it, and starts a run of
// its new size; a key ends every run and the screens go with the form.
TEST_F(MonitorsWayTest, EachMonitorGrowsItsOwnStructureAndTheScreensFollowTheMonitorsDuringTheBuild) {
  Config.XCount = Config.YCount = Config.ZCount = 30;  // far longer than the test
  Config.GridType = quindle::grid::Cube;
  Config.NodeSize = 0.45;  // nodes a few pixels wide even in the largest box
  const RECT p{0, 0, 512, 384}, s1{512, 0, 1024, 384}, s2{0, 384, 512, 768}, s3{512, 384, 1024, 768};
  monitors = {{p, true, "P"}, {s1, false, "S1"}, {s2, false, "S2"}};
  TfrmMain& form = OpenIn(quindle::TMonitorsWay::Each);
  ASSERT_EQ(form.Screens.Windows().size(), 2u);
  HWND screen1 = form.Screens.Windows()[0], screen2 = form.Screens.Windows()[1];
  EXPECT_TRUE(Same(WindowBounds(window_), p));
  EXPECT_TRUE(Same(WindowBounds(screen1), s1));
  EXPECT_TRUE(Same(WindowBounds(screen2), s2));
  const auto grown = [&](std::size_t i) { return LaneOf(form, i)->Growth().NodeCount() > 10; };
  long long runsOfS1 = 0;
  bool differ = false;
  buildScript.steps = {
      // Every monitor shows what its run drew.
      [&] {
        return form.Busy && growth.NodeCount() > 10 && grown(0) && grown(1) && LitIn(p) && LitIn(s1) && LitIn(s2);
      },
      [&] {
        // Three node stores, three runs: the same count of nodes, other places.
        differ = LaneOf(form, 0)->Growth().Nodes()[5].X != LaneOf(form, 1)->Growth().Nodes()[5].X ||
                 LaneOf(form, 0)->Growth().Nodes()[5].Y != LaneOf(form, 1)->Growth().Nodes()[5].Y;
        monitors = {{p, true, "P"}, {s1, false, "S1"}, {s3, false, "S3"}};
        SendMessageA(window_, WM_DISPLAYCHANGE, 24, MAKELPARAM(1024, 768));
        return true;
      },
      [&] { return !IsWindow(screen2) && form.Screens.Windows().size() == 2 && grown(1); },
      [&] {
        EXPECT_EQ(form.Screens.Windows()[0], screen1) << "a monitor as it was got a new screen";
        EXPECT_TRUE(Same(WindowBounds(form.Screens.Windows()[1]), s3));
        runsOfS1 = LaneOf(form, 0)->RunsStarted();
        monitors[1].Bounds = RECT{512, 0, 900, 384};  // left, top and bottom kept
        SendMessageA(window_, WM_DISPLAYCHANGE, 24, MAKELPARAM(1024, 768));
        return true;
      },
      [&] { return LaneOf(form, 0)->RunsStarted() > runsOfS1 && grown(0); },
      [&] {
        EXPECT_EQ(form.Screens.Windows()[0], screen1);
        EXPECT_TRUE(Same(WindowBounds(screen1), RECT{512, 0, 900, 384}));
        EXPECT_EQ(LaneOf(form, 0)->Surface().Width(), 388u) << "the new run is not of the new size";
        EXPECT_GT(growth.NodeCount(), 10) << "the primary's run went on";
        PostMessageA(form.Screens.Windows()[1], WM_KEYDOWN, VK_SPACE, 1);
        return true;
      },
  };
  ASSERT_TRUE(RunScript()) << "the script stopped at step " << buildScript.next;
  EXPECT_TRUE(differ) << "two monitors grew the same structure";
  for (HWND screen : {screen1, screen2}) EXPECT_FALSE(IsWindow(screen));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); }));
  EXPECT_FALSE(ScreenSaverRunning());
}

// One across all over an L of two monitors: the form covers their bounding
// rectangle with one run of its size; over the desktop (Clear Screen off)
// the monitors show it, and each run starts from a picture black where no
// monitor is. What the form shows there is not judged: no user sees it,
// and the structure may grow into it.
TEST_F(MonitorsWayTest, OneAcrossAllCoversTheBoundingRectangleOverADesktopBlackWhereNoMonitorIs) {
  // The desktop: a white window over the whole screen.
  HWND desktop = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE | SS_WHITERECT, 0, 0,
                                 GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  PumpFor(100);
  Config.ClearScreen = 0;
  const RECT p{0, 0, 512, 384}, s{512, 384, 1024, 768};
  monitors = {{p, true, "P"}, {s, false, "S"}};
  TfrmMain& form = OpenIn(quindle::TMonitorsWay::Across);
  EXPECT_TRUE(Same(WindowBounds(window_), RECT{0, 0, 1024, 768}));
  EXPECT_TRUE(form.Screens.Windows().empty());
  EXPECT_TRUE(form.Covers.Windows().empty());
  buildScript.steps = {
      [&] { return form.Busy && growth.NodeCount() > 3; },
      [&] {
        // The desktop picture the runs start from, taken over a white screen.
        const HDC backdrop = form.DesktopSnapshot.Canvas().Handle();
        for (const POINT at : {POINT{800, 100}, POINT{100, 600}})
          EXPECT_EQ(GetPixel(backdrop, at.x, at.y), RGB(0, 0, 0)) << "no monitor at " << at.x << "," << at.y;
        for (const POINT at : {POINT{3, 3}, POINT{1020, 764}})
          EXPECT_EQ(GetPixel(backdrop, at.x, at.y), RGB(255, 255, 255)) << "the desktop at " << at.x << "," << at.y;
        // What the monitors show of it.
        HDC screen = GetDC(nullptr);
        for (const POINT at : {POINT{3, 3}, POINT{1020, 764}})
          EXPECT_EQ(GetPixel(screen, at.x, at.y), RGB(255, 255, 255)) << "the desktop at " << at.x << "," << at.y;
        ReleaseDC(nullptr, screen);
        EXPECT_EQ(form.Surface.Width(), 1024u);
        EXPECT_EQ(form.Surface.Height(), 768u);
        form.Platform.RequestStop();
        return true;
      },
  };
  EXPECT_TRUE(RunScript());
  DestroyWindow(desktop);
}

// The screen's pixels inside r, rows top-down, B, G, R each.
quindle::TBmpImage ScreenPart(const RECT& r) {
  quindle::TBmpImage image;
  image.Width = r.right - r.left;
  image.Height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.Width;
  info.bmiHeader.biHeight = -image.Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, section);
  BitBlt(memory, 0, 0, image.Width, image.Height, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const std::size_t stride = quindle::BmpRowSize(image.Width);
  for (int y = 0; y < image.Height; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(bits) + static_cast<std::size_t>(y) * stride;
    image.Bgr.insert(image.Bgr.end(), row, row + static_cast<std::size_t>(image.Width) * 3);
  }
  SelectObject(memory, old);
  DeleteObject(section);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return image;
}

// One across all with "Save Final Image as Wallpaper": the monitors change
// while it runs (the primary now another monitor, of another size, in the
// same bounding rectangle); the wallpaper that the next structure saves is
// the new primary's part of the picture on the screen, not the old one's
// place.
TEST_F(MonitorsWayTest, OneAcrossAllSavesThePrimarysPartOfThePictureAtTheLayoutOfTheMoment) {
  Config.XCount = Config.YCount = Config.ZCount = 5;
  Config.GridType = quindle::grid::Cube;
  Config.SaveWallpaper = 1;
  const RECT p{0, 0, 512, 384}, s{512, 384, 1024, 768};
  const RECT p2{512, 0, 1024, 768}, s2{0, 0, 512, 384};  // the same bounding rectangle
  monitors = {{p, true, "P"}, {s, false, "S"}};
  TfrmMain& form = OpenIn(quindle::TMonitorsWay::Across);
  long long runsAtChange = 0;
  std::string wallpaper;
  quindle::TBmpImage saved, shown;
  buildScript.steps = {
      [&] {
        if (!form.Busy || form.Lane() == nullptr || form.Lane()->Run() == nullptr ||
            form.Lane()->Run()->Phase() != quindle::TRunPhase::Growing || growth.NodeCount() < 3)
          return false;
        // What an earlier structure saved goes: only a save after the change counts.
        for (const std::string& path : quindle::TWinSurface::WallpaperPaths()) DeleteFileA(path.c_str());
        runsAtChange = form.Lane()->RunsStarted();
        monitors = {{s2, false, "S"}, {p2, true, "P"}};
        SendMessageA(window_, WM_DISPLAYCHANGE, 24, MAKELPARAM(1024, 768));
        return true;
      },
      [&] {
        // The next structure saved and holds: its picture is on the screen.
        // The run is in its hold from its last node's step on, and this
        // step may run in that node's pump, before the driver saves: wait
        // for the save itself (a save that never comes ends the script).
        const quindle::TStepLane* lane = form.Lane();
        if (lane == nullptr || lane->RunsStarted() <= runsAtChange || lane->Run() == nullptr ||
            lane->Run()->Phase() != quindle::TRunPhase::Holding)
          return false;
        char path[MAX_PATH] = {};
        SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, path, 0);
        wallpaper = path;
        if (!quindle::ReadBmpFile(wallpaper, saved)) return false;
        shown = ScreenPart(p2);
        form.Platform.RequestStop();
        return true;
      },
  };
  ASSERT_TRUE(RunScript()) << "the script stopped at step " << buildScript.next;
  ASSERT_EQ(saved.Width, 512);
  ASSERT_EQ(saved.Height, 768);
  ASSERT_EQ(saved.Bgr.size(), shown.Bgr.size());
  std::size_t differ = 0, lit = 0;
  for (std::size_t i = 0; i < saved.Bgr.size(); ++i) {
    differ += saved.Bgr[i] != shown.Bgr[i];
    lit += saved.Bgr[i] != 0;
  }
  EXPECT_GT(lit, 300u) << "the saved part shows none of the structure";
  EXPECT_EQ(differ, 0u) << "the wallpaper is not the primary's part of the picture on the screen";
}

// One across all: a display-change notice with the monitors as they were
// (after one that changed them) keeps the structure growing; only a real
// change starts it again.
TEST_F(MonitorsWayTest, OneAcrossAllStartsAgainOnlyWhenTheLayoutChanges) {
  Config.XCount = Config.YCount = Config.ZCount = 30;  // far longer than the test
  Config.GridType = quindle::grid::Cube;
  const RECT p{0, 0, 512, 384}, s{512, 384, 1024, 768}, s2{512, 0, 1024, 384};
  monitors = {{p, true, "P"}, {s, false, "S"}};
  TfrmMain& form = OpenIn(quindle::TMonitorsWay::Across);
  long long runs = 0;
  int nodes = 0;
  const auto notice = [&] { SendMessageA(window_, WM_DISPLAYCHANGE, 24, MAKELPARAM(1024, 768)); };
  const auto growing = [&] { return form.Lane() != nullptr && form.Lane()->Run() != nullptr; };
  buildScript.steps = {
      [&] { return form.Busy && growing() && growth.NodeCount() > 5; },
      [&] {
        runs = form.Lane()->RunsStarted();
        monitors = {{p, true, "P"}, {s2, false, "S"}};  // the secondary moved: a real change
        notice();
        return true;
      },
      [&] { return growing() && form.Lane()->RunsStarted() > runs && growth.NodeCount() > 5; },
      [&] {
        runs = form.Lane()->RunsStarted();
        nodes = growth.NodeCount();
        notice();  // nothing changed
        return true;
      },
      [&] { return growing() && growth.NodeCount() > nodes + 5; },
      [&] {
        EXPECT_EQ(form.Lane()->RunsStarted(), runs) << "a notice that changed nothing started the structure again";
        notice();  // and again
        nodes = growth.NodeCount();
        return true;
      },
      [&] { return growing() && growth.NodeCount() > nodes + 5; },
      [&] {
        EXPECT_EQ(form.Lane()->RunsStarted(), runs) << "a notice that changed nothing started the structure again";
        form.Platform.RequestStop();
        return true;
      },
  };
  ASSERT_TRUE(RunScript()) << "the script stopped at step " << buildScript.next;
}

TEST(FloatingPointTest, StartUpSetsTheControlWords) {
  quindle::SetFloatingPointControl();
  // Bit 6 of the x87 word is reserved and reads as set.
  EXPECT_EQ(quindle::X87ControlWord() & ~0x40u, 0x133Fu);
#if defined(__x86_64__)
  EXPECT_EQ(_mm_getcsr() & 0xFFC0u, 0x1F80u);  // the low six bits are sticky flags
#endif
}

}  // namespace

// --- on battery ---

// The saver form on battery and on mains, as the test says the power is
// (OnBattery), or as the system says it (the real GetSystemPowerStatus, on
// a battery that tests/support/with_battery.sh gives Wine).
class OnBatteryTest : public MonitorsWayTest {
 protected:
  void TearDown() override {
    quindle::OnBatteryChoice = quindle::defaults::OnBattery;
    MonitorsWayTest::TearDown();
  }
  TfrmMain& OpenOn(quindle::TOnBattery choice, bool systemPower = false, int count = 30) {
    quindle::OnBatteryChoice = choice;
    Config.XCount = Config.YCount = Config.ZCount = count;  // 30: far longer than the test
    Config.GridType = quindle::grid::Cube;
    Config.NodeSize = 0.45;
    monitors = {{p, true, "P"}, {s, false, "S"}};
    quindle::MonitorsWay = quindle::TMonitorsWay::Each;
    SaverForm = new TfrmMain(growth);
    SaverForm->Monitors = [this] { return monitors; };
    if (!systemPower) SaverForm->OnBattery = [this] { return onBattery; };
    SaverForm->Create();
    SaverForm->Show();
    window_ = SaverForm->Handle();
    return *SaverForm;
  }
  // Black covers over both monitors, and nothing lit on either.
  bool AllBlack(const TfrmMain& form) {
    return form.BlackCovers.Windows().size() == 2 && !LitIn(p, 0) && !LitIn(s, 0);
  }
  std::size_t Nodes(const TfrmMain& form) { return growth.NodeCount() + LaneOf(form, 0)->Growth().NodeCount(); }

  const RECT p{0, 0, 512, 384}, s{512, 0, 1024, 384};
  bool onBattery = false;
};

// Each choice on battery and on mains: Run as usual, and any choice on
// mains, grow on both monitors; Slower grows too; Black screen covers both
// monitors in black and grows nothing there, over a few seconds of it.
TEST_F(OnBatteryTest, EachChoiceOnBatteryAndOnMains) {
  using quindle::TOnBattery;
  const struct Case {
    TOnBattery choice;
    bool battery;
  } cases[] = {{TOnBattery::Usual, true}, {TOnBattery::Slower, false}, {TOnBattery::Black, false},
               {TOnBattery::Slower, true}, {TOnBattery::Black, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(quindle::OnBatteryKeyword(c.choice)) + (c.battery ? " on battery" : " on mains"));
    growth.Reset();
    onBattery = c.battery;
    TfrmMain& form = OpenOn(c.choice);
    const bool black = c.choice == TOnBattery::Black && c.battery;
    DWORD blackSince = 0;
    buildScript.steps = {
        [&] { return form.Busy && (black ? AllBlack(form) : Nodes(form) > 20 && LitIn(p) && LitIn(s)); },
        [&] {
          if (!black) return true;
          if (blackSince == 0) blackSince = GetTickCount();
          EXPECT_EQ(Nodes(form), 0u) << "drawn under the black";
          return GetTickCount() - blackSince > 2000;  // a few seconds of black
        },
        [&] {
          EXPECT_EQ(black, AllBlack(form));
          EXPECT_EQ(black, form.BlackCovers.Windows().size() == 2);
          PostMessageA(black ? form.BlackCovers.Windows()[0] : window_, WM_KEYDOWN, VK_SPACE, 1);  // input ends it
          return true;
        },
    };
    ASSERT_TRUE(RunScript()) << "the script stopped at step " << buildScript.next;
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); }));
  }
}

// Slower stretches the hold too, not only the growth: on battery, a small
// structure's hold lasts more than twice Run as usual's (four times, were
// the machine idle), as the script's looks see the phase; and input in
// Slower's hold, its rests included, still ends the saver.
TEST_F(OnBatteryTest, SlowerHoldsLongerThanRunAsUsual) {
  using quindle::TOnBattery;
  DWORD usualHold = 0;
  for (TOnBattery choice : {TOnBattery::Usual, TOnBattery::Slower}) {
    SCOPED_TRACE(quindle::OnBatteryKeyword(choice));
    growth.Reset();
    onBattery = true;
    TfrmMain& form = OpenOn(choice, false, 3);
    const auto holding = [&] {
      const quindle::TBuildRun* run = LaneOf(form, 0)->Run();
      return run != nullptr && run->Phase() == quindle::TRunPhase::Holding;
    };
    DWORD since = 0;
    buildScript.steps = {
        [&] { return form.Busy && holding(); },
        [&] {
          if (since == 0) since = GetTickCount();
          if (choice == TOnBattery::Usual) {
            if (holding()) return false;
            usualHold = GetTickCount() - since;
            return true;
          }
          EXPECT_TRUE(holding()) << "Slower's hold ended after " << GetTickCount() - since << " ms, Run as usual's after "
                                 << usualHold << " ms";
          return !holding() || GetTickCount() - since > 2 * usualHold;
        },
        [&] {
          PostMessageA(window_, WM_KEYDOWN, VK_SPACE, 1);  // input ends it
          return true;
        },
    };
    ASSERT_TRUE(RunScript()) << "the script stopped at step " << buildScript.next;
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); }));
  }
  EXPECT_GT(usualHold, 0u);
}

// The plug pulled during a growth blanks both monitors at the next step
// (the system's notification makes it look at once); put back, both start
// a new structure.
TEST_F(OnBatteryTest, ThePlugPulledAndPutBackWhileItRuns) {
  TfrmMain& form = OpenOn(quindle::TOnBattery::Black);
  long long runs = 0;
  buildScript.steps = {
      [&] { return form.Busy && Nodes(form) > 20 && LitIn(p) && LitIn(s); },
      [&] {
        runs = LaneOf(form, 0)->RunsStarted();
        onBattery = true;
        PostMessageA(window_, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
        return true;
      },
      [&] { return AllBlack(form); },
      [&] {
        onBattery = false;
        PostMessageA(window_, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
        return true;
      },
      [&] {
        return form.BlackCovers.Windows().empty() && LaneOf(form, 0)->RunsStarted() > runs && Nodes(form) > 20 &&
               LitIn(p) && LitIn(s);
      },
      [&] {
        form.Platform.RequestStop();
        return true;
      },
  };
  ASSERT_TRUE(RunScript()) << "the script stopped at step " << buildScript.next;
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); }));
}

// The real path: Wine's GetSystemPowerStatus over the power-supply folder
// that tests/support/with_battery.sh bound over the kernel's class, whose
// files the test changes through Wine's Z: drive. Skipped without it.
void WriteSupply(const std::string& folder, const char* file, const char* text) {
  std::string path = "Z:" + folder + "/" + file;
  for (char& c : path)
    if (c == '/') c = '\\';
  const std::string temporary = path + ".new";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  ASSERT_NE(f, nullptr) << temporary;
  std::fputs(text, f);
  std::fclose(f);
  ASSERT_TRUE(MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) << path;
}

TEST_F(OnBatteryTest, TheSystemsPowerStatusUnderWineFollowsThePowerSupplyClass) {
  const char* folder = std::getenv("QUINDLE_TEST_BATTERY");
  if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "no battery given (tests/support/with_battery.sh)";
  SYSTEM_POWER_STATUS status{};
  ASSERT_TRUE(GetSystemPowerStatus(&status));
  EXPECT_EQ(status.ACLineStatus, 0) << "the battery given starts unplugged";
  TfrmMain& form = OpenOn(quindle::TOnBattery::Black, /*systemPower=*/true);
  buildScript.steps = {
      [&] { return form.Busy && AllBlack(form); },
      [&] {
        WriteSupply(folder, "AC/online", "1\n");
        WriteSupply(folder, "BAT0/status", "Charging\n");
        return true;
      },
      [&] { return form.BlackCovers.Windows().empty() && Nodes(form) > 20 && LitIn(p) && LitIn(s); },
      [&] {
        WriteSupply(folder, "AC/online", "0\n");
        WriteSupply(folder, "BAT0/status", "Discharging\n");
        return true;
      },
      [&] { return AllBlack(form); },
      [&] {
        PostMessageA(form.BlackCovers.Windows()[1], WM_LBUTTONDOWN, MK_LBUTTON, 0);
        return true;
      },
  };
  ASSERT_TRUE(RunScript()) << "the script stopped at step " << buildScript.next;
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); }));
}
