#include "linux/copy_thread.h"


#include <chrono>
#include <cstdio>
#include <cstring>

// X11 last: its macros (None, Bool, Status) would rename the program's own.
#include <X11/Xlib.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include "linux/stop_signals.h"

namespace quindle {

struct TCopyThread::Sync {
  PFNGLFENCESYNCPROC fenceSync = nullptr;
  PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
  PFNGLDELETESYNCPROC deleteSync = nullptr;
};

namespace {

// How long one wait for a fence lasts before the thread looks whether it is
// to end, in nanoseconds.
constexpr GLuint64 FenceWaitStepNs = 50'000'000;

// Sync objects: OpenGL 3.2, or GL_ARB_sync before it; asked of the current
// context.
bool HasSyncObjects() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 3 || (major == 3 && minor >= 2)))
    return true;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!extensions) return false;
  // A whole word of the list: GL_ARB_sync, not GL_ARB_sync_something.
  const std::size_t length = std::strlen("GL_ARB_sync");
  for (const char* at = std::strstr(extensions, "GL_ARB_sync"); at; at = std::strstr(at + 1, "GL_ARB_sync"))
    if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  return false;
}

template <typename F>
F Proc(const char* name) {
  return reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace

std::unique_ptr<TCopyThread> TCopyThread::Start(_XDisplay* display, unsigned long window, void* visual, void* share,
                                              Copier copy, std::string& why) {
  auto sync = std::make_unique<Sync>();
  if (HasSyncObjects()) {
    sync->fenceSync = Proc<PFNGLFENCESYNCPROC>("glFenceSync");
    sync->clientWaitSync = Proc<PFNGLCLIENTWAITSYNCPROC>("glClientWaitSync");
    sync->deleteSync = Proc<PFNGLDELETESYNCPROC>("glDeleteSync");
  }
  if (!sync->fenceSync || !sync->clientWaitSync || !sync->deleteSync) {
    why = "the OpenGL has no sync objects";
    return nullptr;
  }
  const GLXContext shared = static_cast<GLXContext>(share);
  if (!glXIsDirect(display, shared)) {
    why = "the OpenGL context is not direct";
    return nullptr;
  }
  GLXContext context = glXCreateContext(display, static_cast<XVisualInfo*>(visual), shared, True);
  if (!context || !glXIsDirect(display, context)) {
    if (context) glXDestroyContext(display, context);
    why = "no second direct OpenGL context sharing the first";
    return nullptr;
  }

  std::unique_ptr<TCopyThread> t(new TCopyThread);
  t->display_ = display;
  t->window_ = window;
  t->context_ = context;
  t->copy_ = std::move(copy);
  t->sync_ = std::move(sync);
  // The stop signals stay the drawing thread's, where they cut a sleep short.
  t->thread_ = ThreadWithoutStopSignals([thread = t.get()] { thread->Loop(); });
  {
    std::unique_lock<std::mutex> lock(t->mutex_);
    t->changed_.wait(lock, [&] { return t->started_ != 0; });
  }
  if (t->started_ < 0) {
    why = "the second OpenGL context cannot be made current on the window";
    return nullptr;  // the destructor ends the thread, which has returned
  }
  return t;
}

TCopyThread::~TCopyThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  // A fence never taken is deleted in the drawing context, current here.
  if (fence_) sync_->deleteSync(static_cast<GLsync>(fence_));
  glXDestroyContext(display_, static_cast<GLXContext>(context_));
}

void TCopyThread::Post(const TDamage& damage, int width, int height, const TPixelRect& keep) {
  if (damage.Empty()) return;
  GLsync fence = sync_->fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // The fence must reach the renderer: a wait on it in another context
  // would never end otherwise.
  glFlush();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The new fence ends everything the old one did: only the newest counts.
    if (fence_) sync_->deleteSync(static_cast<GLsync>(fence_));
    fence_ = fence;
    pending_.Add(damage);
    width_ = width;
    height_ = height;
    keep_ = keep;
  }
  changed_.notify_all();
}

void TCopyThread::WaitShown() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return (fence_ == nullptr && !copying_) || started_ < 0; });
}

void TCopyThread::Loop() {
  const bool current = glXMakeCurrent(display_, window_, static_cast<GLXContext>(context_));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = current ? 1 : -1;
  }
  changed_.notify_all();
  if (!current) return;
  for (;;) {
    GLsync fence = nullptr;
    TDamage damage;
    TPixelRect keep;
    int width = 0, height = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return quit_ || fence_ != nullptr; });
      if (quit_) break;
      fence = static_cast<GLsync>(fence_);
      fence_ = nullptr;
      damage = pending_;
      pending_.Clear();
      width = width_;
      height = height_;
      keep = keep_;
      copying_ = true;
    }
    // Until the drawing is done, in steps, so that an end is never held up
    // by a renderer that does not finish.
    bool quit = false;
    while (!quit && sync_->clientWaitSync(fence, 0, FenceWaitStepNs) == GL_TIMEOUT_EXPIRED) {
      std::lock_guard<std::mutex> lock(mutex_);
      quit = quit_;
    }
    sync_->deleteSync(fence);
    if (!quit) {
      copy_(damage, width, height, keep);
      // Shown means the copies are finished (a copy drawn into the front
      // buffer, as glCopyPixels is, is not done at a flush on every driver)
      // and the server has done its part: a client that looks at the window
      // next sees them.
      glFinish();
      XSync(display_, False);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      copying_ = false;
    }
    changed_.notify_all();
    if (quit) break;
  }
  glXMakeCurrent(display_, 0, nullptr);
}

}  // namespace quindle
