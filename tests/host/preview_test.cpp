// The preview in a host window of this process: repaints restart the
// running structure, the host's window going away ends the preview.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <utility>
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

// A thread of its own running body. Ended says whether it has returned, by
// a generous deadline: a preview that missed its host's end never returns.
class Thread {
 public:
  explicit Thread(std::function<void()> body)
      : body_(new std::function<void()>(std::move(body))), handle_(CreateThread(nullptr, 0, Run, body_, 0, nullptr)) {}
  ~Thread() {
    if (!ended_) ended_ = WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0;
    if (ended_) delete body_;  // else the thread still uses it
    CloseHandle(handle_);
  }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool Ended() {
    if (!ended_) ended_ = WaitForSingleObject(handle_, 60000) == WAIT_OBJECT_0;
    return ended_;
  }

 private:
  static DWORD WINAPI Run(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
  }
  std::function<void()>* body_;
  HANDLE handle_;
  bool ended_ = false;
};

// A preview of the smallest structure, on the calling thread; counts its
// host-gone calls. A process runs one preview, which registers its window
// class: an earlier test's class goes first.
void RunSmallPreview(HWND parent, int& hostGoneCalls) {
  quindle::ResetConfiguration();
  Config.XCount = Config.YCount = Config.ZCount = 3;
  Config.DetailLevel = 3;
  UnregisterClassA(quindle::PreviewClassName, GetModuleHandleA(nullptr));
  quindle::TGrowth growth;
  quindle::RunPreview(static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(parent)), growth,
                      [&hostGoneCalls] { ++hostGoneCalls; });
}

// A top-level window of a class of its own (one name, one procedure).
HWND MakeWindow(const char* className, WNDPROC procedure) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  return CreateWindowExA(0, className, "host", WS_POPUP | WS_VISIBLE, 10, 10, 120, 90, nullptr, nullptr,
                         wc.hInstance, nullptr);
}

// The host's window going away while the preview's child is still being
// made: the host, on a thread of its own as another process's window would
// be, destroys its window the moment it hears of the child's creation
// (WM_PARENTNOTIFY, sent from inside the child's CreateWindowExA). The
// preview must still end, and tell that its host is gone.
LRESULT CALLBACK HostGoesAtOnce(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PARENTNOTIFY && LOWORD(wParam) == WM_CREATE) DestroyWindow(window);
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, msg, wParam, lParam);
}

TEST(PreviewTest, TheHostWindowGoingAwayWhileTheChildIsMadeEndsThePreview) {
  HWND host = nullptr;
  const HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Thread hostThread([&] {
    host = MakeWindow("QuindlePreviewTestHost", HostGoesAtOnce);
    SetEvent(made);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  });
  ASSERT_EQ(WaitForSingleObject(made, 30000), WAIT_OBJECT_0);
  CloseHandle(made);
  ASSERT_NE(host, nullptr);
  int hostGoneCalls = 0;
  Thread preview([&] { RunSmallPreview(host, hostGoneCalls); });
  ASSERT_TRUE(preview.Ended()) << "the preview ran on after its host's window had gone";
  EXPECT_TRUE(hostThread.Ended());
  EXPECT_FALSE(IsWindow(host));
  EXPECT_EQ(hostGoneCalls, 1);
}

// The host's window gone while the preview's child lives on: under Wine a
// child made in the very moment its host destroys its window outlives it
// and never gets a WM_DESTROY (seen with two copies started at once). Played
// here by moving the child to another window just before the host's goes:
// the preview must still end, and tell that its host is gone.
struct Orphaning {
  HWND host = nullptr, keeper = nullptr;
  bool done = false;
};
Orphaning* Orphan = nullptr;

void CALLBACK OrphanTheChild(HWND, UINT, UINT_PTR, DWORD) {
  Orphaning& o = *Orphan;
  if (o.done) return;
  HWND child = FindWindowExA(o.host, nullptr, quindle::PreviewClassName, nullptr);
  if (child == nullptr) return;
  o.done = true;
  SetParent(child, o.keeper);
  DestroyWindow(o.host);
}

TEST(PreviewTest, TheHostWindowGoneWhileTheChildLivesOnEndsThePreview) {
  Orphaning orphaning;
  Orphan = &orphaning;
  int hostGoneCalls = 0;
  // Everything on the preview's thread: the timer ticks in its pumping.
  Thread preview([&] {
    orphaning.host = MakeWindow("QuindlePreviewTestQuietHost", DefWindowProcA);
    orphaning.keeper = MakeWindow("QuindlePreviewTestKeeper", DefWindowProcA);
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, OrphanTheChild);
    RunSmallPreview(orphaning.host, hostGoneCalls);
    KillTimer(nullptr, timer);
    DestroyWindow(orphaning.keeper);
  });
  ASSERT_TRUE(preview.Ended()) << "the preview ran on after its host's window had gone";
  EXPECT_TRUE(orphaning.done);
  EXPECT_FALSE(IsWindow(orphaning.host));
  EXPECT_EQ(hostGoneCalls, 1);
  Orphan = nullptr;
}

}  // namespace
