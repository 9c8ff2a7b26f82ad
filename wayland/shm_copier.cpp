#include "wayland/shm_copier.h"

#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <system_error>

#include "linux/stop_signals.h"
#include "scene/gl.h"
#include "wayland/egl_support.h"

namespace quindle {

namespace {

// A pixel as OpenGL reads it (R, G, B, A in memory) into XRGB8888's
// (B, G, R, X in memory, whatever the machine's byte order).
inline std::uint32_t RgbaToXrgb(std::uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return (v & 0x00FF00FFu) | ((v >> 16) & 0x0000FF00u) | ((v & 0x0000FF00u) << 16);
#else
  return (v & 0xFF00FF00u) | ((v & 0x000000FFu) << 16) | ((v >> 16) & 0x000000FFu);
#endif
}

// A row read back, converted from `from` into `to` (the same row or
// another), four bytes at a time, which the compiler turns into vector
// instructions: as fast as a copy.
void ConvertRow(const unsigned char* from, unsigned char* to, int pixels) {
  for (int i = 0; i < pixels; ++i) {
    std::uint32_t v;
    std::memcpy(&v, from + 4 * i, 4);
    v = RgbaToXrgb(v);
    std::memcpy(to + 4 * i, &v, 4);
  }
}

}  // namespace

void CopyShm(TShmCopyJob& job, unsigned pictureFbo, unsigned overlayFbo, bool packInvert,
             std::vector<unsigned char>& rows) {
  const double began = MonotonicSeconds();
  const std::size_t stride = static_cast<std::size_t>(job.width) * 4;
  // What the last commit's buffer holds as it is now (the compositor only
  // reads it, as we do here).
  if (job.last != nullptr)
    for (const TPixelRect& r : job.kept) {
      const std::size_t row = static_cast<std::size_t>(r.Right - r.Left) * 4;
      for (int y = r.Top; y < r.Bottom; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(r.Left) * 4;
        std::memcpy(job.data + at, job.last + at, row);
      }
    }
  // Straight into the buffer where OpenGL can write rows top-down (Mesa's
  // pack invert), each rectangle at its place with the buffer's row
  // length; else through rows, turned over row by row. (A flipped buffer
  // transform would spare that, but costs a compositor that draws with
  // pixman far more: its transformed paths are slow.) Read as RGBA, as the
  // picture is kept, and turned into XRGB8888 here: Mesa's own conversion
  // to BGRA is slower than the read, and a compositor that draws with
  // pixman copies XRGB8888 onto its outputs far faster than XBGR8888.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, packInvert ? job.width : 0);
  if (packInvert) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
  const auto readInto = [&](unsigned fbo, const TPixelRect& r) {
    const int w = r.Right - r.Left, h = r.Bottom - r.Top, y0 = job.height - r.Bottom;
    if (w <= 0 || h <= 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    unsigned char* at = job.data + static_cast<std::size_t>(r.Top) * stride + static_cast<std::size_t>(r.Left) * 4;
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    if (packInvert) {
      glReadPixels(r.Left, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, at);
    } else {
      rows.resize(row * static_cast<std::size_t>(h));
      glReadPixels(r.Left, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    }
    for (int i = 0; i < h; ++i) {
      unsigned char* line = at + static_cast<std::size_t>(i) * stride;
      // OpenGL's rows bottom-up, the buffer's top-down, unless read inverted.
      ConvertRow(packInvert ? line : rows.data() + static_cast<std::size_t>(h - 1 - i) * row, line, w);
    }
  };
  for (const TPixelRect& r : job.read) readInto(pictureFbo, r);
  if (overlayFbo != 0 && !job.box.Empty()) readInto(overlayFbo, job.box);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  if (packInvert) glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
  // What changed since the last commit is what was read (and the box).
  job.damage = job.read;
  if (!job.box.Empty()) job.damage.push_back(job.box);
  job.copySeconds = MonotonicSeconds() - began;
}

// --- TShmCopier ---------------------------------------------------------------

std::unique_ptr<TShmCopier> TShmCopier::Start(EGLDisplay display, EGLConfig config, EGLContext share, int wake,
                                              std::string& why) {
  if (wake < 0) {
    why = "no descriptor to tell the drawing thread a buffer is filled";
    return nullptr;
  }
  if (!HasExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_ARB_sync")) {
    why = "OpenGL here has no sync objects";
    return nullptr;
  }
  const EGLContext context = eglCreateContext(display, config, share, nullptr);
  if (context == EGL_NO_CONTEXT) {
    why = "EGL cannot make a second OpenGL context sharing the first one's objects";
    return nullptr;
  }
  std::unique_ptr<TShmCopier> c(new TShmCopier());
  c->display_ = display;
  c->context_ = context;
  c->wake_ = wake;
  // The stop signals stay the drawing thread's.
  try {
    c->thread_ = ThreadWithoutStopSignals([copier = c.get()] { copier->Loop(); });
  } catch (const std::system_error&) {
    eglDestroyContext(display, context);
    c->context_ = EGL_NO_CONTEXT;
    why = "no thread for the copies";
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lock(c->mutex_);
    c->changed_.wait(lock, [&] { return c->started_ != 0; });
  }
  if (c->started_ < 0) {
    why = "the second OpenGL context cannot be made current without a surface";
    return nullptr;  // the destructor ends the thread, which has returned
  }
  return c;
}

TShmCopier::~TShmCopier() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !posted_ || started_ < 0; });
    quit_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
}

void TShmCopier::Post(TShmCopyJob job) {
  job.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();  // the mark reaches the renderer, for the other context to wait on
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
    posted_ = true;
  }
  changed_.notify_all();
}

bool TShmCopier::Done() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !posted_;
}

void TShmCopier::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !posted_; });
}

TShmCopyJob TShmCopier::Result() {
  std::lock_guard<std::mutex> lock(mutex_);
  TShmCopyJob done = job_;
  done.read.clear();
  done.kept.clear();
  return done;
}

void TShmCopier::Loop() {
  const bool current = eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  if (current) packInvert_ = HasExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_MESA_pack_invert");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = current ? 1 : -1;
  }
  changed_.notify_all();
  if (!current) {
    eglReleaseThread();
    return;
  }
  // Framebuffers of this context on the shared renderbuffers, made again
  // when the job names others (a new size).
  unsigned pictureFbo = 0, overlayFbo = 0, picture = 0, overlay = 0;
  const auto attach = [](unsigned& fbo, unsigned renderbuffer) {
    if (fbo == 0) glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  };
  std::vector<unsigned char> rows;
  for (;;) {
    TShmCopyJob job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return posted_ || quit_; });
      if (quit_) break;
      job = std::move(job_);  // the thread's until it is done
    }
    const double began = MonotonicSeconds();
    const GLsync fence = static_cast<GLsync>(job.fence);
    while (glClientWaitSync(fence, 0, 1000000000ull) == GL_TIMEOUT_EXPIRED) {
    }
    glDeleteSync(fence);
    job.fence = nullptr;
    job.waitedSeconds = MonotonicSeconds() - began;
    if (job.picture != picture) attach(pictureFbo, picture = job.picture);
    if (job.overlay != overlay && job.overlay != 0) attach(overlayFbo, overlay = job.overlay);
    CopyShm(job, pictureFbo, job.overlay != 0 ? overlayFbo : 0, packInvert_, rows);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = std::move(job);
      posted_ = false;
    }
    changed_.notify_all();
    const std::uint64_t one = 1;
    if (wake_ >= 0 && write(wake_, &one, sizeof one) < 0) {
      // A full eventfd has been woken already.
    }
  }
  for (unsigned* fbo : {&pictureFbo, &overlayFbo})
    if (*fbo) glDeleteFramebuffers(1, fbo);
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglReleaseThread();
}

}  // namespace quindle
