#include "wayland/egl_surface.h"

#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <wayland-egl.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "linux/stop_signals.h"
#include "scene/gl.h"
#include "scene/pixels.h"
#include "wayland/egl_support.h"
#include "wayland/shm_copier.h"

namespace quindle {

namespace {

// Swaps remembered for the buffer's age: older buffers get the whole picture.
constexpr std::size_t HistoryDepth = 4;

}  // namespace

// Buffers of our own a surface may have at once (shm): one shown, one
// being filled, one the compositor has not given back yet.
constexpr std::size_t MaxBuffers = 3;
// Buffers whose memory is made ahead: the one shown and the one filled.
// Shared memory costs a page fault a page at first touch (some 37 ms for
// 3840x2160 here), which the drawing thread then need not pay.
constexpr std::size_t PreparedBuffers = 2;

// --- TEglDisplay --------------------------------------------------------------

bool TEglDisplay::Open(wl_display* display, std::string& error) {
  display_ = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, display, nullptr);
  if (display_ == EGL_NO_DISPLAY) display_ = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(display));
  EGLint major = 0, minor = 0;
  if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
    error = "EGL cannot draw on this Wayland display";
    display_ = EGL_NO_DISPLAY;
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = "EGL here offers no desktop OpenGL";
    return false;
  }
  // Opaque: a configuration without alpha where there is one, so that the
  // compositor never blends the picture with what lies under it.
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                           EGL_BLUE_SIZE,    8,              EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(display_, wanted, nullptr, 0, &count) || count == 0) {
    error = "EGL has no OpenGL configuration for Wayland windows";
    return false;
  }
  std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
  eglChooseConfig(display_, wanted, configs.data(), count, &count);
  config_ = configs[0];
  for (EGLConfig c : configs) {
    EGLint alpha = 0;
    eglGetConfigAttrib(display_, c, EGL_ALPHA_SIZE, &alpha);
    if (alpha == 0) {
      config_ = c;
      break;
    }
  }
  const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
  bufferAge_ = HasExtension(extensions, "EGL_EXT_buffer_age");
  surfaceless_ = HasExtension(extensions, "EGL_KHR_surfaceless_context");
  if (HasExtension(extensions, "EGL_KHR_swap_buffers_with_damage"))
    swapWithDamage_ = reinterpret_cast<PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC>(eglGetProcAddress("eglSwapBuffersWithDamageKHR"));
  else if (HasExtension(extensions, "EGL_EXT_swap_buffers_with_damage"))
    swapWithDamage_ = reinterpret_cast<PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC>(eglGetProcAddress("eglSwapBuffersWithDamageEXT"));
  return true;
}

void TEglDisplay::Close() {
  if (display_ == EGL_NO_DISPLAY) return;
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglTerminate(display_);
  eglReleaseThread();
  display_ = EGL_NO_DISPLAY;
}

std::string TEglDisplay::Describe() const {
  std::string text = std::string("EGL ") + eglQueryString(display_, EGL_VERSION) + " (" +
                     eglQueryString(display_, EGL_VENDOR) + ")";
  text += swapWithDamage_ ? ", swaps with damage" : ", swaps without damage";
  text += bufferAge_ ? ", buffer age" : ", no buffer age";
  text += surfaceless_ ? ", surfaceless contexts" : "";
  return text;
}

const char* PresentWayName(TPresentWay way) {
  switch (way) {
    case TPresentWay::Window: return "window";
    case TPresentWay::Shm: return "shm";
    case TPresentWay::None: return "none";
  }
  return "";
}

TPresentWay ChoosePresentWay(const TEglDisplay& egl) {
  if (const char* forced = std::getenv("QUINDLE3D_PRESENT")) {
    const std::string way = forced;
    if (way == "window") return TPresentWay::Window;
    if (way == "shm") return TPresentWay::Shm;
    if (way == "none") return TPresentWay::None;
  }
  return egl.SwapWithDamage() || !egl.Surfaceless() ? TPresentWay::Window : TPresentWay::Shm;
}

// --- TWaylandSurface ----------------------------------------------------------

TWaylandSurface::TWaylandSurface(wl_display* display, wl_shm* shm, wl_surface* surface, TEglDisplay& egl,
                                 TPresentWay way, int wake)
    : display_(display),
      shm_(shm),
      wake_(wake),
      surface_(surface),
      egl_(egl),
      way_(shm == nullptr && way == TPresentWay::Shm ? TPresentWay::Window : way) {}

TWaylandSurface::~TWaylandSurface() {
  copier_.reset();  // its job done, its thread and context gone
  if (frame_) wl_callback_destroy(frame_);
  dropping_ = true;  // the surface goes: every buffer with it, shown or not
  DropBuffers();
  for (auto& memory : preparing_) {
    TShmMemory m = memory.get();
    FreeShmMemory(m);
  }
  if (context_ != EGL_NO_CONTEXT) {
    MakeCurrent();
    DropTarget();
    eglMakeCurrent(egl_.Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(egl_.Display(), context_);
  }
  if (eglSurface_ != EGL_NO_SURFACE) eglDestroySurface(egl_.Display(), eglSurface_);
  if (window_) wl_egl_window_destroy(window_);
}

bool TWaylandSurface::Ask(int width, int height, int scale) {
  askedWidth_ = std::max(width, 1);
  askedHeight_ = std::max(height, 1);
  askedScale_ = std::max(scale, 1);
  return askedWidth_ * askedScale_ != width_ || askedHeight_ * askedScale_ != height_ || askedScale_ != scale_;
}

bool TWaylandSurface::Start(std::string& error) {
  scale_ = askedScale_;
  width_ = askedWidth_ * scale_;
  height_ = askedHeight_ * scale_;
  if (way_ == TPresentWay::Window) {
    window_ = wl_egl_window_create(surface_, width_, height_);
    if (!window_) {
      error = "cannot make an EGL window on the surface";
      return false;
    }
    eglSurface_ = eglCreatePlatformWindowSurface(egl_.Display(), egl_.Config(), window_, nullptr);
    if (eglSurface_ == EGL_NO_SURFACE) {
      error = "EGL cannot draw on the surface";
      return false;
    }
  }
  // No version asked for: Mesa's desktop OpenGL context is then its
  // compatibility profile, where glBegin and GLU work.
  context_ = eglCreateContext(egl_.Display(), egl_.Config(), EGL_NO_CONTEXT, nullptr);
  if (context_ == EGL_NO_CONTEXT) {
    error = "EGL cannot make an OpenGL context";
    return false;
  }
  MakeCurrent();
  // Never wait in a swap for the compositor: the frame callbacks pace us.
  if (eglSurface_ != EGL_NO_SURFACE) eglSwapInterval(egl_.Display(), 0);
  wl_surface_set_buffer_scale(surface_, scale_);
  // Reads that write rows top-down, straight into a buffer (Mesa's).
  packInvert_ = HasExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_MESA_pack_invert");
  MakeTarget();
  if (fbo_ == 0) {
    error = "OpenGL here has no framebuffer objects to keep the picture in";
    return false;
  }
  gathered_ = TTileDamage(width_, height_);
  PrepareBuffers();
  if (way_ == TPresentWay::Shm) {
    const char* thread = std::getenv("QUINDLE3D_COPY_THREAD");
    if (thread != nullptr && std::string(thread) == "off") {
      copyNote_ = "copies on the drawing thread (QUINDLE3D_COPY_THREAD=off)";
    } else {
      std::string why;
      copier_ = TShmCopier::Start(egl_.Display(), egl_.Config(), context_, wake_, why);
      copyNote_ = copier_ ? "copies on a thread of their own" : "copies on the drawing thread: " + why;
      MakeCurrent();
    }
  }
  return true;
}

void TWaylandSurface::MakeCurrent() {
  if (context_ != EGL_NO_CONTEXT) eglMakeCurrent(egl_.Display(), eglSurface_, eglSurface_, context_);
}

void TWaylandSurface::MakeTarget() {
  const auto make = [this](unsigned& fbo, unsigned& color, bool depth) {
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    // Four bytes a pixel, as the buffers hold them: Mesa's software
    // renderer reads RGBA8 out as it keeps it, and RGB8 only converted (five
    // times slower). Its alpha is never shown.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    if (depth) {
      glGenRenderbuffers(1, &depth_);
      glBindRenderbuffer(GL_RENDERBUFFER, depth_);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width_, height_);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    }
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  };
  if ((rates_ && way_ == TPresentWay::Shm && !make(overlay_, overlayColor_, false)) || !make(fbo_, color_, true)) {
    DropTarget();
    return;
  }
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void TWaylandSurface::DropTarget() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (unsigned* fbo : {&fbo_, &overlay_})
    if (*fbo) glDeleteFramebuffers(1, fbo);
  for (unsigned* rb : {&color_, &depth_, &overlayColor_})
    if (*rb) glDeleteRenderbuffers(1, rb);
  fbo_ = color_ = depth_ = overlay_ = overlayColor_ = 0;
}

void TWaylandSurface::TakeSize() {
  const int width = askedWidth_ * askedScale_, height = askedHeight_ * askedScale_;
  if (width == width_ && height == height_ && askedScale_ == scale_) return;
  if (filling_ != nullptr) {
    // A buffer of the old size being filled: never shown (the run starts
    // on the whole surface).
    if (copier_) copier_->Wait();
    filling_->busy = false;
    filling_ = nullptr;
  }
  scale_ = askedScale_;
  width_ = width;
  height_ = height;
  if (window_) wl_egl_window_resize(window_, width_, height_, 0, 0);
  wl_surface_set_buffer_scale(surface_, scale_);
  MakeCurrent();
  DropTarget();
  MakeTarget();
  DropBuffers();  // a buffer the compositor still holds goes when it gives it back
  history_.clear();
  gathered_ = TTileDamage(width_, height_);
  PrepareBuffers();
}

unsigned TWaylandSurface::DrawBuffer() { return GL_COLOR_ATTACHMENT0; }

void TWaylandSurface::FillBlack(const TPixelRect& rect) {
  const TPixelRect r = rect.Clipped(width_, height_);
  if (r.Empty()) return;
  FillBlackRows(width_, height_, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

TPixelRect TWaylandSurface::RatesBox() const {
  if (!rates_) return {};
  const TFpsOverlay::Rect box = rates_->Area(width_, height_);
  return TPixelRect{box.left, box.top, box.left + box.width, box.top + box.height}.Clipped(width_, height_);
}

void TWaylandSurface::Present(const TDamage& changed) {
  if (way_ == TPresentWay::None) return;
  gathered_.Add(changed);
  for (auto& b : buffers_) b->stale.Add(changed);
  if (gathered_.Empty()) return;
  if (paced_ && !settling_) return;  // gathered for the settle: ours to wait, not the compositor's
  if (!paced_ && CanShow()) {
    Show();
    return;
  }
  // The compositor has not taken the last picture yet (or a buffer is
  // being filled): the change is gathered for the callback (a buffer given
  // back, the filling done), and the drawing goes on, unless the compositor
  // has kept us waiting so long that nobody is shown what is drawn (paced:
  // counted from the settle that asked for the gathered change, since the
  // time after the last commit was ours).
  const double waitingSince = paced_ ? settleAsked_ : lastCommit_;
  if (lane_ && !lane_->Held() && filling_ == nullptr && MonotonicSeconds() - waitingSince > OverdueSeconds) {
    lane_->Hold(true);
    heldSince_ = MonotonicSeconds();
    if (holdTold_) holdTold_(true);
  }
}

void TWaylandSurface::WaitShown() {
  // Nothing shown, nothing to wait for: the baseline's drawing is flushed
  // where a commit would be posted, and runs on (its one wait is
  // WhenCommitted's).
  if (way_ == TPresentWay::None) {
    glFlush();
    return;
  }
  // What was committed is the compositor's once it has the requests; a
  // buffer filled meanwhile is committed now; what is gathered is
  // committed when the callback comes.
  TakeCopied();
  if (paced_ && !gathered_.Empty()) {
    if (!settling_) settleAsked_ = MonotonicSeconds();
    settling_ = true;
    ShowIfReady();  // now, or when the compositor gives back the last picture
  }
  wl_display_flush(display_);
}

void TWaylandSurface::TakeCopied() {
  if (filling_ == nullptr || !copier_ || !copier_->Done()) return;
  const TShmCopyJob done = copier_->Result();
  costs_.finishSeconds += done.waitedSeconds;
  costs_.copySeconds += done.copySeconds;
  CommitFilled(done.damage);
  ShowIfReady();
}

void TWaylandSurface::WhenCommitted(std::function<void()> done) {
  if (way_ == TPresentWay::None) {
    // Everything drawn so far done, as a commit would have it done.
    const double began = MonotonicSeconds();
    glFinish();
    costs_.finishSeconds += MonotonicSeconds() - began;
  }
  if (way_ == TPresentWay::None || (gathered_.Empty() && filling_ == nullptr)) {
    whenCommitted_ = nullptr;
    done();
    return;
  }
  whenCommitted_ = std::move(done);
}

bool TWaylandSurface::CanShow() {
  if (frame_ != nullptr || filling_ != nullptr) return false;
  if (way_ != TPresentWay::Shm) return true;
  return FreeBuffer() != nullptr;
}

void TWaylandSurface::SetPaced(bool paced) {
  paced_ = paced;
  if (!paced_) ShowIfReady();
}

void TWaylandSurface::ShowIfReady() {
  const bool wanted = !paced_ || settling_ || (lane_ && lane_->Held());
  if (!gathered_.Empty() && wanted && CanShow()) {
    MakeCurrent();
    Show();
  }
  if (lane_ && lane_->Held() && gathered_.Empty()) {
    lane_->Hold(false);
    costs_.heldSeconds += MonotonicSeconds() - heldSince_;
    if (holdTold_) holdTold_(false);
  }
}

void TWaylandSurface::FrameDone(void* data, wl_callback* callback, std::uint32_t) {
  auto* self = static_cast<TWaylandSurface*>(data);
  wl_callback_destroy(callback);
  self->frame_ = nullptr;
  self->ShowIfReady();
}

void TWaylandSurface::BufferReleased(void* data, wl_buffer* buffer) {
  auto* b = static_cast<TShmBuffer*>(data);
  TWaylandSurface* self = b->owner;
  if (self == nullptr) {
    // Dropped for a new size while the compositor held it: it goes now.
    wl_buffer_destroy(buffer);
    munmap(b->data, b->size);
    delete b;
    return;
  }
  b->busy = false;
  self->ShowIfReady();
}

void TWaylandSurface::Show() {
  TTileDamage shown = gathered_;
  gathered_.Clear();
  settling_ = false;
  if (rates_) {
    rates_->CountFrame();
    // The box lies over every frame: what it covers is shown again with it.
    const TPixelRect box = RatesBox();
    shown.Add(box);
    for (auto& b : buffers_) b->stale.Add(box);
  }
  if (way_ == TPresentWay::Window) {
    AskFrame();
    SwapWindow(shown);
    history_.push_front(shown);
    if (history_.size() > HistoryDepth) history_.pop_back();
    Committed(shown.Rects());
  } else {
    FillShm(shown);
  }
}

void TWaylandSurface::AskFrame() {
  static const wl_callback_listener frameListener = {FrameDone};
  frame_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frame_, &frameListener, this);
}

void TWaylandSurface::Committed(const std::vector<TPixelRect>& damaged) {
  for (const TPixelRect& r : damaged)
    costs_.pixelsDamaged += static_cast<long long>(r.Right - r.Left) * (r.Bottom - r.Top);
  ++frames_;
  ++costs_.frames;
  lastCommit_ = MonotonicSeconds();
  if (whenCommitted_ && gathered_.Empty()) {
    const std::function<void()> done = std::move(whenCommitted_);
    whenCommitted_ = nullptr;
    done();
  }
}

void TWaylandSurface::SwapWindow(const TTileDamage& shown) {
  const double began = MonotonicSeconds();
  // What the back buffer lacks: this frame's change, and what the swaps
  // since that buffer was last drawn changed (its age, counted in frames:
  // 1 is the last one shown); the whole picture for a new buffer.
  TTileDamage copy = shown;
  EGLint age = 0;
  if (egl_.BufferAge()) eglQuerySurface(egl_.Display(), eglSurface_, EGL_BUFFER_AGE_EXT, &age);
  if (age <= 0 || static_cast<std::size_t>(age) > history_.size() + 1) {
    copy.AddWhole();
  } else {
    for (int i = 0; i + 1 < age; ++i) copy.Add(history_[static_cast<std::size_t>(i)]);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDrawBuffer(GL_BACK);
  for (const TPixelRect& r : copy.Rects()) {
    const int y0 = height_ - r.Bottom, y1 = height_ - r.Top;  // OpenGL counts rows from the bottom
    glBlitFramebuffer(r.Left, y0, r.Right, y1, r.Left, y0, r.Right, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    costs_.pixelsCopied += static_cast<long long>(r.Right - r.Left) * (r.Bottom - r.Top);
  }
  if (rates_) rates_->Draw(width_, height_, GL_BACK);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  costs_.copySeconds += MonotonicSeconds() - began;
  if (egl_.SwapWithDamage()) {
    // Rectangles with rows from the bottom, as EGL counts them.
    std::vector<EGLint> rects;
    for (const TPixelRect& r : shown.Rects())
      rects.insert(rects.end(), {r.Left, height_ - r.Bottom, r.Right - r.Left, r.Bottom - r.Top});
    egl_.SwapWithDamage()(egl_.Display(), eglSurface_, rects.data(), static_cast<EGLint>(rects.size() / 4));
  } else {
    eglSwapBuffers(egl_.Display(), eglSurface_);
  }
}

TWaylandSurface::TShmBuffer* TWaylandSurface::FreeBuffer() {
  for (auto& b : buffers_)
    if (!b->busy) return b.get();
  if (buffers_.size() >= MaxBuffers) return nullptr;
  // A new one, which has seen nothing yet.
  const int stride = width_ * 4;
  const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_);
  TShmMemory memory;
  if (!preparing_.empty()) {
    memory = preparing_.front().get();
    preparing_.pop_front();
  }
  if (memory.data == nullptr || memory.size != size) {
    FreeShmMemory(memory);
    memory = MakeShmMemory(size, false);
    if (memory.data == nullptr) return nullptr;
  }
  static const wl_buffer_listener bufferListener = {BufferReleased};
  auto b = std::make_unique<TShmBuffer>();
  b->owner = this;
  b->data = memory.data;
  b->size = size;
  b->stale = TTileDamage(width_, height_);
  b->stale.AddWhole();
  wl_shm_pool* pool = wl_shm_create_pool(shm_, memory.fd, static_cast<int32_t>(size));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width_, height_, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(memory.fd);  // the mapping and the compositor's pool keep the memory
  wl_buffer_add_listener(b->buffer, &bufferListener, b.get());
  buffers_.push_back(std::move(b));
  ++costs_.buffersMade;
  return buffers_.back().get();
}

void TWaylandSurface::DropBuffers() {
  for (auto& b : buffers_) {
    if (b->busy && context_ != EGL_NO_CONTEXT && !dropping_) {
      // A new size while the compositor shows it: it goes when given back.
      b->owner = nullptr;  // BufferReleased lets it go
      b.release();
      continue;
    }
    wl_buffer_destroy(b->buffer);
    munmap(b->data, b->size);
  }
  buffers_.clear();
  lastFilled_ = nullptr;
}

TWaylandSurface::TShmMemory TWaylandSurface::MakeShmMemory(std::size_t size, bool populate) {
  TShmMemory memory;
  memory.fd = memfd_create("quindle3d-wayland", MFD_CLOEXEC);
  if (memory.fd < 0) return memory;
  void* data = MAP_FAILED;
  if (ftruncate(memory.fd, static_cast<off_t>(size)) == 0)
    data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | (populate ? MAP_POPULATE : 0), memory.fd, 0);
  if (data == MAP_FAILED) {
    close(memory.fd);
    memory.fd = -1;
    return memory;
  }
  memory.data = static_cast<unsigned char*>(data);
  memory.size = size;
  return memory;
}

void TWaylandSurface::FreeShmMemory(TShmMemory& memory) {
  if (memory.data) munmap(memory.data, memory.size);
  if (memory.fd >= 0) close(memory.fd);
  memory = TShmMemory{};
}

void TWaylandSurface::PrepareBuffers() {
  for (auto& memory : preparing_) {
    TShmMemory m = memory.get();
    FreeShmMemory(m);
  }
  preparing_.clear();
  if (way_ != TPresentWay::Shm) return;
  const std::size_t size = static_cast<std::size_t>(width_) * 4 * static_cast<std::size_t>(height_);
  try {
    for (std::size_t i = 0; i < PreparedBuffers; ++i)
      preparing_.push_back(std::async(std::launch::async, [size] { return MakeShmMemory(size, true); }));
  } catch (const std::system_error&) {
    // No thread to spare: the buffers are made when they are wanted.
  }
}

void TWaylandSurface::FillShm(const TTileDamage& shown) {
  double began = MonotonicSeconds();
  TShmBuffer* b = FreeBuffer();
  costs_.bufferSeconds += MonotonicSeconds() - began;
  TShmCopyJob job;
  // With the rates, the box's rectangle is read from a second picture that
  // holds the first one's pixels under the box drawn over them.
  const TPixelRect box = RatesBox();
  if (rates_ && overlay_ && !box.Empty()) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, overlay_);
    const int y0 = height_ - box.Bottom, y1 = height_ - box.Top;
    glBlitFramebuffer(box.Left, y0, box.Right, y1, box.Left, y0, box.Right, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, overlay_);
    rates_->Draw(width_, height_, GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    job.overlay = overlayColor_;
    job.box = box;
  }
  job.picture = color_;
  job.width = width_;
  job.height = height_;
  job.data = b->data;
  const auto pixels = [](const std::vector<TPixelRect>& rects) {
    long long n = 0;
    for (const TPixelRect& r : rects) n += static_cast<long long>(r.Right - r.Left) * (r.Bottom - r.Top);
    return n;
  };
  if (lastFilled_ != nullptr && lastFilled_ != b) {
    // What this buffer lacks and has not changed since the last commit is
    // in that commit's buffer as it is now: copied from there, the rest
    // read back.
    TTileDamage kept = b->stale;
    kept.Remove(shown);
    job.last = lastFilled_->data;
    job.kept = kept.Rects();
    costs_.pixelsKept += pixels(job.kept);
    b->stale.Remove(kept);
  }
  job.read = b->stale.Rects();
  costs_.pixelsCopied += pixels(job.read);
  b->stale.Clear();
  b->busy = true;
  filling_ = b;
  if (copier_) {
    copier_->Post(std::move(job));  // committed once done (TakeCopied)
    return;
  }
  began = MonotonicSeconds();
  glFinish();  // the reads wait for the drawing anyway: finished first, to tell the wait from the copies
  costs_.finishSeconds += MonotonicSeconds() - began;
  CopyShm(job, fbo_, job.overlay != 0 ? overlay_ : 0, packInvert_, rows_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  costs_.copySeconds += job.copySeconds;
  CommitFilled(job.damage);
}

void TWaylandSurface::CommitFilled(const std::vector<TPixelRect>& damage) {
  TShmBuffer* b = filling_;
  filling_ = nullptr;
  wl_surface_attach(surface_, b->buffer, 0, 0);
  for (const TPixelRect& r : damage)
    wl_surface_damage_buffer(surface_, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  AskFrame();
  wl_surface_commit(surface_);
  wl_display_flush(display_);  // the compositor's before anyone is told it is committed
  lastFilled_ = b;
  Committed(damage);
}

}  // namespace quindle
