// The preview in a host window of this process: repaints restart the
// running structure, the host's window going away ends the preview.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "host/preview.h"
#include "scene/growth.h"
#include "settings/config_record.h"

namespace {

using quindle::Config;

// What the schedule saw and did, from a thread timer that the preview's own
// message pumping delivers between nodes.
struct Schedule {
  HWND parent = nullptr;
  const quindle::TGrowth* growth = nullptr;
  int ticks = 0;
  int restartAt = -1;           // the tick at which the child was invalidated
  int countAtRestart = 0;       // NodeCount then
  quindle::ColorRef runColor = 0;  // the running structure's own colour then
  bool newRunSeen = false;      // a later tick found another structure growing
  bool destroyed = false;
};
Schedule* Active = nullptr;

constexpr int kNodesBeforeRepaint = 40;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  Schedule& s = *Active;
  const int NodeCount = s.growth->NodeCount();
  const quindle::ColorRef runColor = s.growth->Run().RunSingleColor;
  ++s.ticks;
  if (s.destroyed) return;
  if (s.restartAt < 0) {
    if (NodeCount >= kNodesBeforeRepaint) {
      s.restartAt = s.ticks;
      s.countAtRestart = NodeCount;
      s.runColor = runColor;
      HWND child = FindWindowExA(s.parent, nullptr, quindle::PreviewClassName, nullptr);
      InvalidateRect(child, nullptr, FALSE);  // as uncovering the host's window does
    }
  } else if (s.ticks < s.restartAt + 5) {
    // Nodes come far faster than ticks, so a new structure may already have
    // grown past the old count: each run draws a colour of its own.
    if (runColor != s.runColor || NodeCount < s.countAtRestart) s.newRunSeen = true;
  } else {
    s.destroyed = true;
    DestroyWindow(s.parent);  // the host closes its dialog
  }
}

TEST(PreviewTest, ARepaintStartsANewStructureAndTheHostWindowGoingAwayEndsThePreview) {
  quindle::ResetConfiguration();
  quindle::TGrowth growth;
  // The largest cube grid at the lowest detail: one structure takes far
  // longer than the schedule, so a count that falls back is a restart.
  Config.XCount = Config.YCount = Config.ZCount = 30;
  Config.GridType = quindle::grid::Cube;
  Config.DetailLevel = 3;

  Schedule schedule;
  schedule.parent = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(schedule.parent, nullptr);
  schedule.growth = &growth;
  Active = &schedule;
  const auto parent = static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(schedule.parent));
  const UINT_PTR timer = SetTimer(nullptr, 0, 30, Tick);

  // What the preview does first when the host's window goes away (the
  // program gives its instance mutex back there): once, and while the
  // preview still has its render context, that is, before its shut-down.
  int hostGoneCalls = 0;
  bool contextStillThere = false;
  quindle::RunPreview(parent, growth, [&] {
    ++hostGoneCalls;
    contextStillThere = wglGetCurrentContext() != nullptr;
  });  // returns once the parent, and with it the child, is gone

  KillTimer(nullptr, timer);
  EXPECT_EQ(hostGoneCalls, 1);
  EXPECT_TRUE(contextStillThere) << "the host-gone step came after the shut-down";
  Active = nullptr;
  EXPECT_TRUE(schedule.destroyed);
  EXPECT_FALSE(IsWindow(schedule.parent));
  ASSERT_GE(schedule.restartAt, 0) << "the structure never reached " << kNodesBeforeRepaint << " nodes";
  EXPECT_TRUE(schedule.newRunSeen) << "the repaint did not start a new structure";
}

// The host's window going away while the preview's child is still being
// made: the host, on a thread of its own as another process's window would
// be, destroys its window the moment it hears of the child's creation
// (WM_PARENTNOTIFY, sent from inside the child's CreateWindowExA). The
// preview must still end, and tell that its host is gone, instead of
// drawing on for ever into a window that no longer exists.
LRESULT CALLBACK HostGoesAtOnce(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PARENTNOTIFY && LOWORD(wParam) == WM_CREATE) DestroyWindow(window);
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, msg, wParam, lParam);
}

struct HostThread {
  HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;

  static DWORD WINAPI Run(void* self) {
    auto& host = *static_cast<HostThread*>(self);
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostGoesAtOnce;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuindlePreviewTestHost";
    RegisterClassA(&wc);
    host.window = CreateWindowExA(0, wc.lpszClassName, "host", WS_POPUP | WS_VISIBLE, 10, 10, 120, 90, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    SetEvent(host.made);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    return 0;
  }
};

struct PreviewThread {
  HWND parent;
  int hostGoneCalls = 0;

  static DWORD WINAPI Run(void* self) {
    auto& preview = *static_cast<PreviewThread*>(self);
    // A process runs one preview, which registers its window class: an
    // earlier test's class goes first.
    UnregisterClassA(quindle::PreviewClassName, GetModuleHandleA(nullptr));
    quindle::TGrowth growth;
    quindle::RunPreview(static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(preview.parent)), growth,
                        [&preview] { ++preview.hostGoneCalls; });
    return 0;
  }
};

TEST(PreviewTest, TheHostWindowGoingAwayWhileTheChildIsMadeEndsThePreview) {
  quindle::ResetConfiguration();
  Config.XCount = Config.YCount = Config.ZCount = 3;
  Config.DetailLevel = 3;
  HostThread host;
  const HANDLE hostThread = CreateThread(nullptr, 0, HostThread::Run, &host, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(host.made, 30000), WAIT_OBJECT_0);
  ASSERT_NE(host.window, nullptr);

  PreviewThread preview{host.window};
  const HANDLE previewThread = CreateThread(nullptr, 0, PreviewThread::Run, &preview, 0, nullptr);
  // A generous deadline: a preview that missed its window's end never returns.
  const bool ended = WaitForSingleObject(previewThread, 60000) == WAIT_OBJECT_0;
  EXPECT_TRUE(ended) << "the preview ran on after its host's window had gone";
  EXPECT_EQ(WaitForSingleObject(hostThread, 30000), WAIT_OBJECT_0);
  EXPECT_FALSE(IsWindow(host.window));
  if (ended) {
    EXPECT_EQ(preview.hostGoneCalls, 1);
  }
  CloseHandle(previewThread);
  CloseHandle(hostThread);
  CloseHandle(host.made);
}

}  // namespace
