// The build cycle: the whole life of one structure on screen, as a run that
// advances one step at a time. A run starts by resolving its random choices
// and setting up the scene; each step then draws one node (growing), takes
// one tick of the hold or wipes one pair of rows, and says everything the
// host must do after it: when its change must be on the screen, whether the
// finished picture is to be saved now, how long to wait before the next
// step, and the phase reached. The one step driver (scene/step_driver.h)
// takes the steps for every host. Portable: OpenGL and GLU only, no
// windows.h, no X11.
//
// The seam to the platform's renderer is TBuildSurface: what a run draws on
// (its size, the buffer to draw into, the desktop image behind the
// structure, the wipe's pixel writes, and showing what changed).
#pragma once

#include <cstdint>
#include <stdexcept>

#include "scene/damage.h"
#include "scene/growth.h"
#include "scene/run.h"
#include "scene/scene_settings.h"

class GLUquadric;  // GLU's quadric object, as <GL/glu.h> declares it for C++

namespace quindle {

// Raised when the finished picture cannot be written to a file.
class ESaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a run draws on. The Win32 surface is in host/, the X11 one in linux/,
// an offscreen one (tests, quindle-grow --image) in offscreen/offscreen.h.
class TBuildSurface {
 public:
  virtual ~TBuildSurface() = default;

  // The surface's size in pixels, fixed for a run.
  virtual std::uint32_t Width() const = 0;
  virtual std::uint32_t Height() const = 0;

  // The OpenGL colour buffer the run draws into (a GLenum). By default
  // GL_FRONT: on a single-buffered surface what is flushed is on screen. A
  // surface that keeps its picture in a back buffer that is never swapped
  // answers GL_BACK and copies it out in Present.
  virtual unsigned DrawBuffer();

  // Whether there is a desktop image to show behind the structure (the
  // full-screen saver's picture of the screen as it was). Without one the
  // backdrop is black, whatever ClearScreen says.
  virtual bool HasDesktop() const { return false; }

  // Writes the rectangle of the desktop image onto the same rectangle of the
  // surface, into the draw buffer (the backdrop, and the wipe's strips when
  // ClearScreen is off). Parts outside the surface change nothing.
  virtual void CopyFromSnapshot(const TPixelRect& rect) = 0;

  // Writes black into the rectangle of the draw buffer (the wipe's rows when
  // ClearScreen is on). Parts outside the surface change nothing.
  virtual void FillBlack(const TPixelRect& rect) = 0;

  // Shows what the steps since the last call drew: at least `changed`
  // (already clipped to the surface; empty when nothing visible changed).
  // By default glFlush: on a single-buffered surface that puts it on screen.
  // A surface that keeps a back buffer copies the rectangles out.
  virtual void Present(const TDamage& changed);

  // Returns once everything presented is on the screen, the drawing done
  // and the window system's part too. The driver calls it before every wait
  // it makes and before it tells a phase. By default nothing: where a flush
  // is the present (the Windows hosts) there is nothing to wait for.
  virtual void WaitShown() {}

  // Points OpenGL's drawing at the surface: the viewport (and whatever else
  // confines the drawing to it). The run calls it when it starts, after
  // MakeCurrent. By default the viewport is the whole window, from (0, 0),
  // Width x Height. A surface that is a part of a larger window (one
  // monitor's part of a screen-wide root window) sets its own viewport and
  // scissor box, and writes its pixels (FillBlack, Present) at its place.
  virtual void SetViewport();

  // Makes the surface's render context current on the calling thread. The
  // driver calls it before each step of a run on the surface and before the
  // run starts and ends, so that several surfaces, each with a context of
  // its own, can take turns on one thread. By default nothing: a surface
  // whose context is current for its whole life.
  virtual void MakeCurrent() {}
};

// The phases of a run, always in this order; each later one may be skipped.
enum class TRunPhase {
  Growing,  // one node a step, until the target count or no place is left
  Holding,  // 50 ticks of 100 ms: five seconds
  Wiping,   // H div 2 + 1 steps of two rows each, 1 ms apart
  Done,
};

const char* PhaseName(TRunPhase phase);

// When what a step changed must be on the screen.
enum class TShow {
  Nothing,  // the step changed nothing (a hold tick, a growth that found no place)
  AtFrame,  // within a display frame: it may share one showing with the steps after it
  Now,      // before anything else happens (a wait, the end of the growth, the wipe's end)
};

// What one step did, and what the host must do after it.
struct TBuildStep {
  TRunPhase Phase = TRunPhase::Growing;  // the phase the step was taken in
  // Something was drawn: a node, or a pair of wipe rows. False for a hold
  // tick and a growing step that found no place (the growth then ends with
  // nothing drawn).
  bool Drew = false;
  TRunPhase Next = TRunPhase::Done;  // the phase of the next step
  unsigned WaitMs = 0;               // how long to wait before the next step
  // What the step changed on the surface, clipped to it; the whole surface
  // in the first step of a run (its backdrop).
  TDamage Changed;
  TShow Show = TShow::Nothing;
  // The growth has ended on a finished picture that is to be saved (a run
  // that finishes, with SaveWallpaper on): the host saves it after showing
  // this step, before the next one.
  bool Save = false;
};

// How a run ends after its growth, and how its nodes are shown.
struct TRunStyle {
  // A full-screen saver window's run: save (when SaveWallpaper is set), hold
  // and wipe. Otherwise (the preview, a picture) the run ends with its
  // growth.
  bool Finishes = false;
  // Nodes drawn within one display frame may share one showing (a copy to
  // the window system on X11 and Wayland, a flush in the Windows saver).
  // Off: each node is shown as soon as it is drawn (the flush after it).
  bool PaceNodes = false;
};

// One run, step by step. Making it is the run's start, before any step:
// BeginRun's random choices, then projection, camera, scene state with the
// backdrop (black, or the desktop image when the surface has one and
// ClearScreen is off), viewport and the run's GLU quadric (deleted when the
// growth ends, or with the run). Requires a current render context on the
// surface's window for its whole life; one run at a time. The random draws
// are BeginRun's and, one node a step, GrowNextNode's: the same numbers in
// the same order, however the host paces the steps.
class TBuildRun {
 public:
  TBuildRun(TBuildSurface& surface, TGrowth& growth, const TSceneSettings& settings, TRunStyle style);
  ~TBuildRun();
  TBuildRun(const TBuildRun&) = delete;
  TBuildRun& operator=(const TBuildRun&) = delete;

  const TRunValues& Values() const { return run_; }
  TRunPhase Phase() const { return phase_; }

  // Takes the current phase's next step. Growing: places and draws one node
  // with its links. Holding: one tick. Wiping: two rows. Done: nothing.
  // What a step drew is on screen once the host has presented it.
  TBuildStep Step();

 private:
  TBuildStep Grow();
  TBuildStep Wipe();
  TRunPhase AfterGrowth() const;
  void EndGrowth();
  // The screen rectangles the newest node and its links can cover.
  TDamage NodeBounds() const;

  TBuildSurface& surface_;
  TGrowth& growth_;
  const TSceneSettings settings_;  // a copy: the run outlives no caller's settings
  const TRunStyle style_;
  TRunValues run_;
  TRunPhase phase_ = TRunPhase::Growing;
  GLUquadric* quadric_ = nullptr;
  bool startShown_ = false;   // the backdrop's whole-surface change is reported
  TTurn turn_{};              // the newest node's turn (RandomOrientation)
  int holdTicks_ = 0;
  long long wipeStep_ = 0;
  double projection_[16] = {}, modelView_[16] = {};  // the run's camera, for NodeBounds
};

}  // namespace quindle
