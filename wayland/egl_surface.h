// One Wayland surface that a run draws on: a wl_surface with its role (a
// layer surface over one output, a full-screen xdg_toplevel on one output,
// or an ordinary window), an OpenGL context of its own (EGL), and the
// picture kept in a framebuffer object of the surface's size.
//
// Why the picture is kept apart: a run draws each node over the picture of
// the ones before, but what the compositor shows is a buffer handed over
// and given back, old or new. So every run draws into the framebuffer
// object (DrawBuffer: its colour attachment), and a commit copies into the
// buffer that goes next what changed since that buffer was last filled,
// damages what changed since the last commit (wl_surface.damage_buffer)
// and commits. What changed is kept in tiles (TTileDamage), not in the
// driver's few rectangles, so that scattered nodes cost their own pixels.
// Two ways to do it:
//   - window: an EGL window surface, where EGL can swap with damage
//     (eglSwapBuffersWithDamage) and tell a buffer's age: the copies are
//     blits on the GPU;
//   - shm: buffers of our own in shared memory, where it cannot (Mesa's
//     software renderer damages the whole surface at every swap): the
//     changed tiles are read out of the framebuffer object straight into
//     the buffer (rows top-down where OpenGL can write them so), what the
//     last commit's buffer holds copied from there, on a thread of their
//     own (TShmCopier). The context needs no surface.
// $QUINDLE3D_PRESENT=window, shm or none chooses (none: nothing is ever
// shown, the benchmark's baseline); $QUINDLE3D_COPY_THREAD=off makes the
// shm copies on the drawing thread.
//
// Pacing: the compositor's frame callbacks. A commit asks for one; a
// Present before it comes (or while every buffer is the compositor's) only
// gathers the change, and the drawing goes on: the callback commits
// everything gathered since (shm: once a buffer is filled with it, on the
// copies' thread, TShmCopier). Only when the compositor has kept the
// surface waiting longer than OverdueSeconds since its last commit (its
// output off, or the surface covered) is the lane held (TStepLane::Hold)
// until the callback or a buffer comes, so that little is drawn that
// nobody is shown.
//
// Sizes are in buffer pixels (the surface-local size times the buffer
// scale), fixed for a run: a configure or a new scale is taken when the
// next run starts (TakeSize).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "linux/fps_overlay.h"
#include "scene/build_cycle.h"
#include "scene/step_driver.h"
#include "wayland/shm_copier.h"
#include "wayland/tile_damage.h"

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
  // How long the compositor may keep a surface waiting for its frame
  // callback (or a buffer) before its lane is held: a few display frames,
  // beyond any compositor that is merely slow.
  static constexpr double OverdueSeconds = 0.1;

  // surface: the wl_surface, its role given by the caller; this object
  // destroys neither. wake: a descriptor (an eventfd) the copies' thread
  // writes to when a buffer is filled; the caller then calls TakeCopied.
  // Nothing is drawn before Start.
  TWaylandSurface(wl_display* display, wl_shm* shm, wl_surface* surface, TEglDisplay& egl, TPresentWay way,
                  int wake);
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

  // The lane that draws on it, held while the compositor keeps it waiting;
  // told (true) when it is held and (false) when it goes on.
  void SetLane(TStepLane* lane, std::function<void(bool held)> told = nullptr) {
    lane_ = lane;
    holdTold_ = std::move(told);
  }
  // --fps: the rates, drawn over every frame's copy.
  void ShowRates(TFpsOverlay* rates) { rates_ = rates; }
  // Slower, on battery: what is presented is gathered and committed only
  // when the driver settles (WaitShown: at the end of its turns, before a
  // phase is told) or while the lane is held, not at each Present nor as
  // soon as the frame callback comes. Between Slower's rests the callbacks
  // come back, and every burst's first change and its tail would each be
  // committed in a buffer of its own; so a burst is one commit. Taken off,
  // what is gathered is shown as usual.
  void SetPaced(bool paced);

  // Takes the asked size for the run that starts now.
  void TakeSize();

  // What presenting has cost since the last ResetCosts.
  struct TCosts {
    long long frames = 0;        // commits
    int buffersMade = 0;         // shm buffers made (each a new piece of shared memory)
    long long pixelsCopied = 0;  // read back (shm) or blitted (window), buffer pixels
    long long pixelsKept = 0;    // shm: copied from the last commit's buffer instead
    long long pixelsDamaged = 0; // damaged in the commits: what the compositor repaints
    double bufferSeconds = 0;    // shm: getting a buffer (a new one's memory made, or waited for)
    double finishSeconds = 0;    // waiting for the drawing to finish: shm before reading it back, none at WhenCommitted
    double copySeconds = 0;      // reading back and copying (shm), blitting (window)
    double heldSeconds = 0;      // the lane held, the compositor keeping the surface waiting
  };
  const TCosts& Costs() const { return costs_; }
  void ResetCosts() { costs_ = TCosts{}; }

  // Calls done once everything presented so far is committed: at once when
  // nothing waits (none: once the drawing is done), else after the commit
  // that takes it (never, should the surface go first). One at a time: a
  // second replaces the first.
  void WhenCommitted(std::function<void()> done);

  // Commits a buffer the copies' thread has filled, if one is; then what
  // has gathered, if it can. Also done by WaitShown.
  void TakeCopied();
  // shm: where the copies are made (a thread of their own, or why not).
  const std::string& CopyNote() const { return copyNote_; }

  // Frames shown so far (commits).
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
  // A piece of shared memory for a buffer: its descriptor (for the
  // compositor) and our mapping of it.
  struct TShmMemory {
    int fd = -1;
    unsigned char* data = nullptr;
    std::size_t size = 0;
  };
  // Made and mapped, its pages made too where populate is set; data is
  // null when it could not be.
  static TShmMemory MakeShmMemory(std::size_t size, bool populate);
  static void FreeShmMemory(TShmMemory& memory);

  // A buffer of our own in shared memory (shm), rows top-down.
  struct TShmBuffer {
    TWaylandSurface* owner = nullptr;
    wl_buffer* buffer = nullptr;
    unsigned char* data = nullptr;
    std::size_t size = 0;
    bool busy = false;   // the compositor's until it releases it
    TTileDamage stale;   // what changed since it was last filled
  };

  static void FrameDone(void* data, wl_callback* callback, std::uint32_t time);
  static void BufferReleased(void* data, wl_buffer* buffer);
  // Whether what is gathered can be shown now: no frame callback pending,
  // no buffer being filled, and (shm) a buffer free or to be made.
  bool CanShow();
  // Commits what is gathered, if it can; lets the lane go once nothing is
  // gathered.
  void ShowIfReady();
  // What is gathered, shown now: swapped (window), or a buffer's filling
  // begun (shm), committed when it is filled.
  void Show();
  void AskFrame();
  // Counts a commit that damaged those rectangles; tells WhenCommitted's
  // caller once nothing is gathered.
  void Committed(const std::vector<TPixelRect>& damaged);
  void SwapWindow(const TTileDamage& shown);
  void FillShm(const TTileDamage& shown);
  void CommitFilled(const std::vector<TPixelRect>& damage);
  TShmBuffer* FreeBuffer();
  void DropBuffers();
  // The memory of the buffers a surface of this size will want, made on
  // threads of their own meanwhile.
  void PrepareBuffers();
  void MakeTarget();
  void DropTarget();
  // The rates' box over the picture: its rectangle (empty without rates).
  TPixelRect RatesBox() const;

  wl_display* display_;
  wl_shm* shm_;
  const int wake_;
  wl_surface* surface_;
  TEglDisplay& egl_;
  const TPresentWay way_;
  std::vector<std::unique_ptr<TShmBuffer>> buffers_;
  TShmBuffer* lastFilled_ = nullptr;  // the buffer of the last commit (shm)
  TShmBuffer* filling_ = nullptr;     // being filled, committed once it is (shm)
  std::unique_ptr<TShmCopier> copier_;
  std::string copyNote_;
  std::deque<std::future<TShmMemory>> preparing_;  // memory for the next buffers, of this run's size
  std::vector<unsigned char> rows_;  // one rectangle read back, rows bottom-up (without pack invert)
  bool packInvert_ = false;          // GL_MESA_pack_invert: reads write rows top-down
  unsigned overlay_ = 0, overlayColor_ = 0;  // shm with rates: the picture and the box, for reading back
  wl_egl_window* window_ = nullptr;
  EGLSurface eglSurface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  unsigned fbo_ = 0, color_ = 0, depth_ = 0;  // the kept picture
  int askedWidth_ = 0, askedHeight_ = 0, askedScale_ = 1;  // surface-local
  int width_ = 1, height_ = 1, scale_ = 1;                  // this run's, buffer pixels
  TStepLane* lane_ = nullptr;
  bool paced_ = false;     // SetPaced
  bool settling_ = false;  // paced: WaitShown asked for what is gathered
  double settleAsked_ = 0;  // paced: MonotonicSeconds() when it did
  TFpsOverlay* rates_ = nullptr;
  wl_callback* frame_ = nullptr;  // the callback of the last commit, not yet done
  double lastCommit_ = 0;         // steady seconds of the last commit
  TTileDamage gathered_;          // changed since the last Show: in no buffer yet
  std::deque<TTileDamage> history_;  // window: what the last swaps changed, newest first (for the buffer's age)
  std::function<void()> whenCommitted_;
  std::function<void(bool)> holdTold_;
  long long frames_ = 0;
  TCosts costs_;
  double heldSince_ = 0;   // steady seconds the lane was held at
  bool dropping_ = false;  // in the destructor
};

}  // namespace quindle
