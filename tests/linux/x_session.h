// Test support for the Linux host: a private X server (Xvfb, which answers
// GLX with Mesa's llvmpipe), programs started with their stderr read line by
// line, windows made by the test, and the pixels the server shows.
//
// Nothing here sleeps and hopes: every wait is for a state (a line on
// stderr, an exit, a picture), polled with a generous deadline.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

extern char** environ;

namespace quindle::test {

using Clock = std::chrono::steady_clock;

// Generous: the sanitizers, llvmpipe and a busy machine all slow things down.
constexpr int WaitSeconds = 90;

inline bool WaitUntil(const std::function<bool()>& done, int seconds = WaitSeconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (done()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A started program: its stderr (and stdout) come through one pipe, read on
// demand; the destructor kills it if it still runs.
class Process {
 public:
  // env: NAME=VALUE entries added to (or replacing those of) ours; an entry
  // "NAME" without '=' removes the variable.
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const std::string& change : env) {
      const std::string name = change.substr(0, change.find('='));
      std::vector<std::string> kept;
      for (const std::string& e : environment)
        if (e.compare(0, name.size() + 1, name + "=") != 0) kept.push_back(e);
      environment = kept;
      if (change.find('=') != std::string::npos) environment.push_back(change);
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> args, envs;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envs.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Process() {
    if (Running()) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }
  bool Running() {
    if (pid_ <= 0 || exited_) return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = status;
      return false;
    }
    return true;
  }
  void Signal(int signal) {
    if (Running()) kill(pid_, signal);
  }

  // Everything it wrote so far.
  const std::string& Output() {
    Read(0);
    return text_;
  }
  // Waits for its output to hold text (after from, a position in Output()).
  bool WaitForText(const std::string& text, int seconds = WaitSeconds, std::size_t from = 0) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      if (text_.find(text, from) != std::string::npos) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      if (!Read(static_cast<int>(std::min<long long>(left, 100)))) {
        return text_.find(text, from) != std::string::npos;  // the output ended: so did the program
      }
    }
  }
  // Waits for the exit; true with the wait status in status when it came.
  bool WaitForExit(int& status, int seconds = WaitSeconds) {
    const bool ended = WaitUntil([this] { return !Running(); }, seconds);
    Read(0);
    status = status_;
    return ended && exited_;
  }

 private:
  // Reads what is there, waiting up to ms for the first bytes; false at the end of the output.
  bool Read(int ms) {
    if (out_ < 0) return false;
    pollfd p = {out_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n > 0) {
        text_.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      return !(n == 0);
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string text_;
};

// A private Xvfb of its own display number (chosen by the server itself
// through -displayfd), ended with the object.
class Xvfb {
 public:
  Xvfb(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                          "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed) {
      pid_ = -1;
      installed_ = false;
      why_ = "Xvfb is not installed (scripts/ensure-packages installs it)";
      close(fds[0]);
      return;
    }
    // The server writes its display number once it listens.
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(WaitSeconds);
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
      if (poll(&p, 1, 200) > 0) {
        char c[16];
        const ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, static_cast<std::size_t>(n));
      }
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      why_ = "Xvfb did not start";
      return;
    }
    name_ = ":" + number.substr(0, number.find('\n'));
  }
  ~Xvfb() { Stop(); }
  // Asks the server to end, and kills it if it has not within WaitSeconds:
  // an Xvfb once stayed in its shutdown after a suite's last test (ctest's
  // timeout ended the run, every test passed), and a server that will not
  // end is no reason for a test binary not to.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) != 0; });  // ended, or not ours to wait for
      if (!ended) {
        std::fprintf(stderr, "Xvfb %s did not end on SIGTERM within %d s: killed\n", name_.c_str(), WaitSeconds);
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
  }
  bool Ok() const { return !name_.empty(); }
  // False only when there is no Xvfb to start: a test then skips; an Xvfb
  // that is there but does not start is a failure.
  bool Installed() const { return installed_; }
  const std::string& Why() const { return why_; }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  bool installed_ = true;
  std::string name_, why_;
};

// Makes the server's 1600 x 600 screen two monitors of 800 x 600 as RandR
// lists them (xrandr --setmonitor): "L" on the left first, then "R" on the
// right, the primary. False when xrandr fails.
inline bool SplitIntoTwoMonitors(const Xvfb& server) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"xrandr", "-d", server.Name(), "--setmonitor", "L", "800/211x600/158+0+0", "none"},
        std::vector<std::string>{"xrandr", "-d", server.Name(), "--setmonitor", "*R", "800/211x600/158+800+0",
                                 "screen"}}) {
    Process p(args);
    int status = -1;
    if (!(p.WaitForExit(status) && WIFEXITED(status) && WEXITSTATUS(status) == 0)) return false;
  }
  return true;
}

// Skips the test when there is no Xvfb at all, fails it when Xvfb did not start.
#define QUINDLE_NEED_XVFB(server)                                  \
  do {                                                             \
    if (!(server).Installed()) GTEST_SKIP() << (server).Why();     \
    ASSERT_TRUE((server).Ok()) << (server).Why();                  \
  } while (0)

inline std::string Hex(unsigned long id) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lX", id);
  return text;
}

// What a window shows: 8-bit channels, rows from the top.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  // Pixels in the rectangle brighter than the darkest of a shaded node.
  int Lit(int left = 0, int top = 0, int right = -1, int bottom = -1) const {
    if (right < 0) right = width;
    if (bottom < 0) bottom = height;
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const unsigned char* p = At(x, y);
        n += std::max({p[0], p[1], p[2]}) > 40;
      }
    return n;
  }
};

// A connection of the test's own to the server, with windows it makes and
// the pixels it reads back. X errors (a window that went away) are not fatal.
class XClient {
 public:
  explicit XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XClient() {
    if (display_) XCloseDisplay(display_);
  }
  Display* Get() const { return display_; }
  Window Root() const { return DefaultRootWindow(display_); }

  // A mapped top-level window with a black background; visual 0 is the
  // screen's default visual.
  Window MakeWindow(int x, int y, int width, int height, VisualID visual = 0) {
    XVisualInfo wanted = {};
    wanted.visualid = visual;
    int count = 0;
    XVisualInfo* info = visual ? XGetVisualInfo(display_, VisualIDMask, &wanted, &count) : nullptr;
    XSetWindowAttributes a = {};
    a.background_pixel = 0;
    a.border_pixel = 0;
    a.override_redirect = True;
    unsigned long mask = CWBackPixel | CWBorderPixel | CWOverrideRedirect;
    Visual* v = CopyFromParent;
    int depth = CopyFromParent;
    if (info) {
      a.colormap = XCreateColormap(display_, Root(), info->visual, AllocNone);
      mask |= CWColormap;
      v = info->visual;
      depth = info->depth;
      XFree(info);
    }
    const Window w = XCreateWindow(display_, Root(), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                   0, depth, InputOutput, v, mask, &a);
    XMapWindow(display_, w);
    XSync(display_, False);
    return w;
  }

  // The window's picture as the server holds it, or an empty one.
  Picture Read(Window w) {
    Picture p;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, w, &a)) return p;
    XImage* image = XGetImage(display_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    if (!image) return p;
    p.width = a.width;
    p.height = a.height;
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        unsigned char* out = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
        out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
        out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
        out[2] = static_cast<unsigned char>(pixel & image->blue_mask);
      }
    XDestroyImage(image);
    return p;
  }

  // Waits until at least minimum pixels of the rectangle of w are lit.
  bool WaitForLit(Window w, int minimum, int left = 0, int top = 0, int right = -1, int bottom = -1) {
    return WaitUntil([&] {
      const Picture p = Read(w);
      return p.width > 0 && p.Lit(left, top, right, bottom) >= minimum;
    });
  }

  // A TrueColor visual of the default depth that GLX draws on in RGBA
  // with a depth buffer and one colour buffer only; 0 when there is none.
  VisualID SingleBufferedVisual() {
    XVisualInfo wanted = {};
    wanted.screen = DefaultScreen(display_);
    wanted.depth = DefaultDepth(display_, wanted.screen);
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* infos = XGetVisualInfo(display_, VisualScreenMask | VisualDepthMask | VisualClassMask, &wanted, &count);
    VisualID found = 0;
    for (int i = 0; i < count && !found; ++i) {
      int gl = 0, rgba = 0, doubleBuffered = 1, depth = 0;
      glXGetConfig(display_, &infos[i], GLX_USE_GL, &gl);
      glXGetConfig(display_, &infos[i], GLX_RGBA, &rgba);
      glXGetConfig(display_, &infos[i], GLX_DOUBLEBUFFER, &doubleBuffered);
      glXGetConfig(display_, &infos[i], GLX_DEPTH_SIZE, &depth);
      if (gl && rgba && !doubleBuffered && depth >= 16) found = infos[i].visualid;
    }
    if (infos) XFree(infos);
    return found;
  }

 private:
  Display* display_;
};

#ifdef QUINDLE3D
// The program under test (a suite that starts it names it).
inline std::string Quindle3d() { return QUINDLE3D; }
#endif

// A small structure that completes in a moment: 27 cube places, low detail.
inline std::vector<std::string> SmallStructure() {
  return {"--x-count", "3", "--y-count", "3", "--z-count", "3", "--grid", "cubic", "--detail", "6", "--node-size", "0.4"};
}

// One that keeps growing for a long time: 27,000 detailed spheres, large
// enough to fill a small window after a few nodes.
inline std::vector<std::string> LargeStructure() {
  return {"--x-count", "30", "--y-count", "30", "--z-count", "30", "--grid", "cubic", "--detail", "200", "--node-size", "1"};
}

inline std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace quindle::test
