// The build cycle: the whole life of one structure on screen, as a run that
// advances one step at a time. A run starts by resolving its random choices
// and setting up the scene; each step then draws one node (growing), takes
// one tick of the hold or wipes one pair of rows, and says which phase comes
// next and how long to wait before it. The host drives the steps: it pumps
// its window's messages between them, waits as told, and ends the run by not
// taking the next step. Portable: OpenGL and GLU only, no windows.h, no X11.
//
// Two seams, as a renderer and a platform:
//  - TBuildSurface: what a run draws on (its size, the buffer to draw into,
//    the desktop image behind the structure, the wipe's pixel writes, and
//    showing what changed);
//  - BuildHost: what BuildOnce, the loop the Windows hosts run, needs of the
//    window whose messages it pumps. The Linux host drives the steps from a
//    loop of its own and needs no BuildHost.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "scene/growth.h"
#include "scene/run.h"
#include "scene/scene_settings.h"

struct GLUquadric;

namespace quindle {

// Raised when the finished picture cannot be written to a file.
class ESaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A rectangle of surface pixels, [Left, Right) x [Top, Bottom), rows counted
// from 0 at the top. Empty when Right <= Left or Bottom <= Top.
struct TPixelRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;

  bool Empty() const { return Right <= Left || Bottom <= Top; }
  // The smallest rectangle holding both; an empty one adds nothing.
  TPixelRect Union(const TPixelRect& other) const;
  // The part inside [0, width) x [0, height).
  TPixelRect Clipped(int width, int height) const;
  bool operator==(const TPixelRect& other) const;
};

// The parts of a surface that changed: rectangles, kept apart where one
// rectangle for two would cover more than both, so that showing them copies
// little more than what was drawn (a node here, one there, the pieces of a
// slanting link; the wipe's top and bottom rows). Beyond Capacity a new
// rectangle joins the one it enlarges least: each rectangle is one copy to
// the screen, and a copy costs more for being one (a round trip to the X
// server) than for its pixels, so a few do best (bench/linux).
class TDamage {
 public:
  static constexpr int Capacity = 8;

  TDamage() = default;
  TDamage(const TPixelRect& rect) { Add(rect); }  // NOLINT: one rectangle is a damage

  // Adds a rectangle (an empty one adds nothing); it joins every part that
  // one rectangle for both covers no more pixels than the two apart.
  void Add(const TPixelRect& rect);
  void Add(const TDamage& other);
  void Clear() { count_ = 0; }

  bool Empty() const { return count_ == 0; }
  int Count() const { return count_; }
  const TPixelRect* begin() const { return rects_; }
  const TPixelRect* end() const { return rects_ + count_; }
  // The smallest rectangle holding every part.
  TPixelRect Bounds() const;
  // Pixels covered, counting overlaps once per rectangle.
  long long Area() const;

 private:
  TPixelRect rects_[Capacity];
  int count_ = 0;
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

  // Returns once everything presented is on the screen; called before
  // every wait and before a phase is told. By default nothing: Present has
  // already put it there.
  virtual void WaitShown() {}
};

// Shows what steps changed on a surface at most once per display frame
// (about 16 ms), or at once when asked: what must be seen before a wait.
// The steps between two showings share one Present.
class TFramePacer {
 public:
  static constexpr double FrameSeconds = 1.0 / 60;

  explicit TFramePacer(TBuildSurface& surface) : surface_(surface) {}

  void Add(const TDamage& changed) { pending_.Add(changed); }
  // Presents what was added when a frame has passed since the last Present
  // or when now is set (nothing when nothing was added).
  void Show(bool now);

 private:
  TBuildSurface& surface_;
  TDamage pending_;
  double last_ = -1;  // steady-clock seconds of the last Present
};

// The phases of a run, always in this order; each later one may be skipped.
enum class TRunPhase {
  Growing,  // one node a step, until the target count or no place is left
  Saving,   // the host saves the finished picture (full screen, SaveWallpaper on)
  Holding,  // 50 ticks of 100 ms: five seconds
  Wiping,   // H div 2 + 1 steps of two rows each, 1 ms apart
  Done,
};

const char* PhaseName(TRunPhase phase);

// What one step did.
struct TBuildStep {
  // Something was drawn: a node, or a pair of wipe rows. False for a hold
  // tick, the saving step and a growing step that found no place (the
  // growth then ends with nothing drawn).
  bool Drew = false;
  TRunPhase Next = TRunPhase::Done;  // the phase of the next step
  unsigned WaitMs = 0;               // how long to wait before the next step
  // What the step changed on the surface, clipped to it; the whole surface
  // in the first step of a run (its backdrop).
  TDamage Changed;
};

// How a run ends after its growth.
struct TRunEnd {
  // A full-screen saver window's run: save (when SaveWallpaper is set), hold
  // and wipe. Otherwise (the preview) the run ends with its growth.
  bool Finishes = false;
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
  TBuildRun(TBuildSurface& surface, TGrowth& growth, const TSceneSettings& settings, TRunEnd end);
  ~TBuildRun();
  TBuildRun(const TBuildRun&) = delete;
  TBuildRun& operator=(const TBuildRun&) = delete;

  const TRunValues& Values() const { return run_; }
  TRunPhase Phase() const { return phase_; }

  // Takes the current phase's next step. Growing: places and draws one node
  // with its links. Saving: nothing to draw (the host has saved before
  // taking it). Holding: one tick. Wiping: two rows. Done: nothing. What a
  // step drew is on screen once the host has presented it.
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
  const TRunEnd end_;
  TRunValues run_;
  TRunPhase phase_ = TRunPhase::Growing;
  GLUquadric* quadric_ = nullptr;
  bool startShown_ = false;   // the backdrop's whole-surface change is reported
  TTurn turn_{};              // the newest node's turn (RandomOrientation)
  int holdTicks_ = 0;
  long long wipeStep_ = 0;
  double projection_[16] = {}, modelView_[16] = {};  // the run's camera, for NodeBounds
};

// What BuildOnce needs of the host whose window it runs on: its message
// pump, its waits, the requests its window's handlers make while the pump
// runs, and its action when a run reaches the saving phase.
class BuildHost {
 public:
  virtual ~BuildHost() = default;

  // Processes every waiting window message and returns; never waits.
  virtual void PumpMessages() = 0;
  virtual void Sleep(unsigned milliseconds) = 0;

  // Input on the saver window, or the preview's window going away: the run
  // takes no further step.
  virtual bool StopRequested() const = 0;
  // A repaint of the preview: the run ends after its current node and the
  // next one starts. Cleared by BuildOnce at the start of every run.
  virtual bool RestartRequested() const = 0;
  virtual void ClearRestartRequest() = 0;

  // How this host's runs end after their growth (asked once per run).
  virtual TRunEnd RunEnd() const = 0;

  // The saving phase: saves the finished picture and makes it the
  // wallpaper. May throw (ESaveError): the run ends there, without hold or
  // wipe, and the error passes to BuildOnce's caller.
  virtual void SavePicture() = 0;
};

// One whole run as the Windows hosts run it: every step, with a message
// pump after each node and before each wipe step, the hold's 100 ms and
// the wipe's 1 ms sleeps, the stop tested after each pump (and the restart
// during the growth), and the host's save at the saving phase. Each node is
// presented at once; the wipe's rows at most once per display frame (a
// flush may put the whole window on screen) and its last ones at once.
// Must not be entered again while it runs. Returns the run's values.
TRunValues BuildOnce(TBuildSurface& surface, BuildHost& host, TGrowth& growth, const TSceneSettings& settings);

// The end-of-run interlaced wipe alone, as BuildOnce runs it: even rows from
// the top down, odd rows from the bottom up, one of each per step, H div 2
// + 1 steps, each starting with a message pump (a stop request ends it at
// once, what was drawn shown) and ending with a 1 ms sleep. Rows go black
// (clearScreen) or show the desktop image again.
void WipeScreen(TBuildSurface& surface, BuildHost& host, bool clearScreen);

}  // namespace quindle
