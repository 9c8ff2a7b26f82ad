// TCopyThread on a real window and GLX context of a private Xvfb, with a
// copier of the test's own that blocks until it is let go and then draws
// on the window with an Xlib request that nobody flushes: WaitShown must
// wait for a copy under way, and return only once the server has done what
// the copy asked (another connection sees it). Posts made while a copy is
// under way are gathered into the next copy, with the newest post's keep.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "linux/copy_thread.h"
#include "tests/linux/x_session.h"

namespace quindle::test {
namespace {

constexpr int Width = 64, Height = 48;

// What the copier was handed, and the latch that holds it.
struct TCopies {
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = true;  // a copier that enters waits until this is false
  int entered = 0, finished = 0;
  std::vector<TDamage> damage;
  std::vector<TPixelRect> keep;
};

TEST(TCopyThread, WaitShownWaitsForACopyUnderWayAndForTheServer) {
  ASSERT_NE(XInitThreads(), 0);  // before the thread's display is opened
  Xvfb server(320, 240);
  QUINDLE_NEED_XVFB(server);
  Display* display = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(display, nullptr);
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
  XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
  ASSERT_NE(visual, nullptr);
  XSetWindowAttributes a = {};
  a.colormap = XCreateColormap(display, DefaultRootWindow(display), visual->visual, AllocNone);
  a.background_pixel = 0;
  a.override_redirect = True;
  const Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, Width, Height, 0, visual->depth,
                                      InputOutput, visual->visual, CWColormap | CWBackPixel | CWOverrideRedirect, &a);
  XMapWindow(display, window);
  GLXContext context = glXCreateContext(display, visual, nullptr, True);
  ASSERT_TRUE(glXMakeCurrent(display, window, context));
  XGCValues white = {};
  white.foreground = WhitePixel(display, DefaultScreen(display));
  const GC gc = XCreateGC(display, window, GCForeground, &white);
  XSync(display, False);

  TCopies copies;
  std::string why;
  std::unique_ptr<TCopyThread> thread = TCopyThread::Start(
      display, window, visual, context,
      [&](const TDamage& damage, int, int, const TPixelRect& keep) {
        std::unique_lock<std::mutex> lock(copies.mutex);
        ++copies.entered;
        copies.damage.push_back(damage);
        copies.keep.push_back(keep);
        copies.changed.notify_all();
        copies.changed.wait(lock, [&] { return !copies.holding; });
        // Left in Xlib's buffer: only the thread's own sync sends it.
        XFillRectangle(display, window, gc, 0, 0, Width, Height);
        ++copies.finished;
      },
      why);
  ASSERT_NE(thread, nullptr) << why;

  thread->Post(TDamage(TPixelRect{0, 0, 8, 8}), Width, Height, TPixelRect{});
  {
    std::unique_lock<std::mutex> lock(copies.mutex);
    ASSERT_TRUE(copies.changed.wait_for(lock, std::chrono::seconds(WaitSeconds), [&] { return copies.entered == 1; }));
  }
  std::atomic<bool> returned{false};
  int finishedAtReturn = -1;
  std::thread waiter([&] {
    thread->WaitShown();
    std::lock_guard<std::mutex> lock(copies.mutex);
    finishedAtReturn = copies.finished;
    returned = true;
  });
  // A WaitShown that does not wait returns at once; one that waits is still
  // waiting however long this looks.
  EXPECT_FALSE(WaitUntil([&] { return returned.load(); }, 2)) << "WaitShown returned while a copy was under way";
  // Two more while the first is under way: one copy for both, after it,
  // and waited for too.
  thread->Post(TDamage(TPixelRect{10, 10, 12, 12}), Width, Height, TPixelRect{0, 0, 4, 4});
  thread->Post(TDamage(TPixelRect{40, 30, 42, 32}), Width, Height, TPixelRect{1, 1, 5, 5});
  {
    std::lock_guard<std::mutex> lock(copies.mutex);
    copies.holding = false;
  }
  copies.changed.notify_all();
  waiter.join();
  EXPECT_EQ(finishedAtReturn, 2) << "both copies made before WaitShown returned";

  // The server has done the last copy's request: another client sees it.
  XClient other(server.Name());
  const Picture shown = other.Read(window);
  EXPECT_EQ(shown.Lit(), Width * Height) << "the copy's drawing on the screen when WaitShown returned";

  ASSERT_EQ(copies.damage.size(), 2u);
  TDamage both(TPixelRect{10, 10, 12, 12});
  both.Add(TPixelRect{40, 30, 42, 32});
  EXPECT_EQ(copies.damage[1].Count(), both.Count());
  EXPECT_TRUE(copies.damage[1].Bounds() == both.Bounds());
  EXPECT_TRUE(copies.keep[1] == (TPixelRect{1, 1, 5, 5})) << "the newest post's keep";

  thread.reset();
  XFreeGC(display, gc);
  glXMakeCurrent(display, 0, nullptr);
  glXDestroyContext(display, context);
  XDestroyWindow(display, window);
  XFree(visual);
  XCloseDisplay(display);
}

}  // namespace
}  // namespace quindle::test
