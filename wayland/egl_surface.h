// One Wayland surface that a run draws on: a wl_surface with its role (a
// layer surface over one output, a full-screen xdg_toplevel on one output,
// or an ordinary window), an OpenGL context of its own (EGL), and the
// picture kept in a framebuffer object of the surface's size.
//
// Why the picture is kept apart: a run draws each node over the picture of
// the ones before, but what the compositor shows is a buffer handed over
// and given back, old or new. So every run draws into the framebuffer
// object (DrawBuffer: its colour attachment), and Present copies what
// changed from it into the buffer that goes next (and what that buffer has
// not seen yet), damages the changed rectangles alone
// (wl_surface.damage_buffer) and commits. Two ways to do it:
//   - window: an EGL window surface, where EGL can swap with damage
//     (eglSwapBuffersWithDamage) and tell a buffer's age: the copies are
//     blits on the GPU;
//   - shm: buffers of our own in shared memory, where it cannot (Mesa's
//     software renderer damages the whole surface at every swap): the
//     changed rectangles are read out of the framebuffer object into the
//     buffer, and the damage is ours. The context needs no surface.
// $QUINDLE3D_PRESENT=window, shm or none chooses (none: nothing is ever
// shown, the benchmark's baseline).
//
// Pacing: a commit asks the compositor for a frame callback. A Present that
// comes before the callback of the last one (or while every buffer is the
// compositor's) keeps the change for later, and holds the surface's lane
// (TStepLane::Hold), so that nothing more is drawn until the compositor has
// taken the last picture: a surface the compositor does not show (its
// output off) draws nothing.
//
// Sizes are in buffer pixels (the surface-local size times the buffer
// scale), fixed for a run: a configure or a new scale is taken when the
// next run starts (TakeSize).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>
#include <string>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "linux/fps_overlay.h"
#include "scene/build_cycle.h"
#include "scene/step_driver.h"

struct wl_display;
struct wl_surface;
struct wl_egl_window;
struct wl_callback;
struct wl_compositor;
struct wl_shm;
struct wl_buffer;

namespace quindle {

// The EGL display on the Wayland connection, and the one configuration
// every surface uses.
class TEglDisplay {
 public:
  // False with the reason in error.
  bool Open(wl_display* display, std::string& error);
  // Lets EGL go, before the connection under it; again: nothing.
  void Close();
  ~TEglDisplay() { Close(); }

  EGLDisplay Display() const { return display_; }
  EGLConfig Config() const { return config_; }
  // EGL_EXT_buffer_age: a back buffer says how many frames old it is.
  bool BufferAge() const { return bufferAge_; }
  // eglSwapBuffersWithDamage (KHR or EXT); null without either.
  PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC SwapWithDamage() const { return swapWithDamage_; }
  // EGL_KHR_surfaceless_context: a context current on no surface.
  bool Surfaceless() const { return surfaceless_; }
  std::string Describe() const;

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  bool bufferAge_ = false;
  bool surfaceless_ = false;
  PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC swapWithDamage_ = nullptr;
};

// How the picture reaches the compositor.
enum class TPresentWay { Window, Shm, None };
const char* PresentWayName(TPresentWay way);
// $QUINDLE3D_PRESENT's way, else the window where EGL swaps with damage,
// else shm.
TPresentWay ChoosePresentWay(const TEglDisplay& egl);

class TWaylandSurface : public TBuildSurface {
 public:
  // surface: the wl_surface, its role given by the caller; this object
  // destroys neither. Nothing is drawn before Start.
  TWaylandSurface(wl_display* display, wl_shm* shm, wl_surface* surface, TEglDisplay& egl, TPresentWay way);
  ~TWaylandSurface() override;
  TWaylandSurface(const TWaylandSurface&) = delete;
  TWaylandSurface& operator=(const TWaylandSurface&) = delete;

  // The size and scale the compositor and the output ask for, in
  // surface-local units; taken at the next run's start. True when they
  // differ from the run's (the run must restart).
  bool Ask(int width, int height, int scale);
  // Makes the EGL surface and context at the asked size; false with the
  // reason in error. Once, after the role's first configure.
  bool Start(std::string& error);
  bool Started() const { return context_ != EGL_NO_CONTEXT; }

  // The lane that draws on it, held while a frame waits for its callback.
  void SetLane(TStepLane* lane) { lane_ = lane; }
  // --fps: the rates, drawn over every frame's copy.
  void ShowRates(TFpsOverlay* rates) { rates_ = rates; }

  // Takes the asked size for the run that starts now.
  void TakeSize();

  // Frames shown so far (swaps).
  long long Frames() const { return frames_; }
  int Scale() const { return scale_; }

  // TBuildSurface
  std::uint32_t Width() const override { return static_cast<std::uint32_t>(width_); }
  std::uint32_t Height() const override { return static_cast<std::uint32_t>(height_); }
  unsigned DrawBuffer() override;
  void CopyFromSnapshot(const TPixelRect& rect) override { FillBlack(rect); }  // no desktop image
  void FillBlack(const TPixelRect& rect) override;
  void Present(const TDamage& changed) override;
  void WaitShown() override;
  void MakeCurrent() override;

 private:
  // A buffer of our own in shared memory (shm), XRGB8888, rows top-down.
  struct TShmBuffer {
    TWaylandSurface* owner = nullptr;
    wl_buffer* buffer = nullptr;
    unsigned char* data = nullptr;
    std::size_t size = 0;
    bool busy = false;  // the compositor's until it releases it
    TDamage stale;      // what changed since it was last filled
  };

  static void FrameDone(void* data, wl_callback* callback, std::uint32_t time);
  static void BufferReleased(void* data, wl_buffer* buffer);
  // Whether the kept change can be shown now: no frame callback pending and
  // (shm) a buffer free or to be made.
  bool CanShow();
  // The kept change, shown now.
  void Show();
  void SwapWindow(const TDamage& shown, const TDamage& copy);
  void CommitShm(const TDamage& shown);
  TShmBuffer* FreeBuffer();
  void DropBuffers();
  void MakeTarget();
  void DropTarget();
  // The rates' box over the picture: its rectangle (empty without rates).
  TPixelRect RatesBox() const;

  wl_display* display_;
  wl_shm* shm_;
  wl_surface* surface_;
  TEglDisplay& egl_;
  const TPresentWay way_;
  std::vector<std::unique_ptr<TShmBuffer>> buffers_;
  std::vector<unsigned char> rows_;  // one rectangle read back, rows bottom-up
  unsigned overlay_ = 0, overlayColor_ = 0;  // shm with rates: the picture and the box, for reading back
  wl_egl_window* window_ = nullptr;
  EGLSurface eglSurface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  unsigned fbo_ = 0, color_ = 0, depth_ = 0;  // the kept picture
  int fboWidth_ = 0, fboHeight_ = 0;
  int askedWidth_ = 0, askedHeight_ = 0, askedScale_ = 1;  // surface-local
  int width_ = 1, height_ = 1, scale_ = 1;                  // this run's, buffer pixels
  TStepLane* lane_ = nullptr;
  TFpsOverlay* rates_ = nullptr;
  wl_callback* frame_ = nullptr;  // the callback of the last swap, not yet done
  TDamage kept_;                  // changed, waiting for the frame callback
  bool wholeNext_ = true;         // the next swap copies the whole picture (a new size, a new buffer)
  std::deque<TDamage> history_;   // what the last swaps changed, newest first (for the buffer's age)
  long long frames_ = 0;
  bool dropping_ = false;  // in the destructor
};

}  // namespace quindle
