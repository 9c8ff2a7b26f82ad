// How the picture reaches the screen on X, and the one owner of what the
// screen shows: the changed rectangles, the way they are copied, the copy
// thread, the --fps box and the exposures' repair. The driver (the loop that
// takes a run's steps) needs of it only Present, WaitShown and Handle with
// what the platform's pump saw.
//
// The ways, by the window's visual:
//  - double-buffered (the usual GL visual, and the one xscreensaver gives a
//    GL hack): every run draws into the back buffer, which is never swapped
//    and so keeps the picture, and what changed is copied out to the window:
//    glXCopySubBufferMESA where the GLX has it (Mesa, every driver), else
//    glCopyPixels from the back to the front buffer (OpenGL 1.1). The copy is
//    what Mesa's software renderer, hardware drivers and compositors all put
//    on screen alike, and an exposed window (the unlock dialog gone, a
//    window moved away) gets its picture back.
//  - single-buffered: every run draws into the front buffer and each flush
//    is on screen, as on Windows; an exposed part stays black until the next
//    structure.
// The copies are made on a thread of their own where the OpenGL has sync
// objects and Xlib was made thread-safe (TGlxWindow::InitThreads):
// copy_thread.h; else on the drawing thread.
// $QUINDLE3D_PRESENT=copy-sub-buffer|copy-pixels|front picks a way by hand,
// $QUINDLE3D_COPY_THREAD=off keeps the copies on the drawing thread;
// $QUINDLE3D_PRESENT=none draws into the back buffer and never shows it (the
// drawing is only flushed where a copy would be posted, and finished where
// one would be waited for): the benchmark's baseline for what presenting
// costs (bench/linux/present_bench.py).
//
// The --fps box lies over the picture, never in it. Where the picture is
// kept in the back buffer, no copy of the picture writes the box's place on
// the screen; the box is shown by a copy of its own, drawn into the back
// buffer for the moment of that copy, with the picture under it put back
// afterwards (when its text changes, about once a second; after an
// exposure; at a new place after a new size). Drawing into the front buffer
// of a double-buffered window instead would not do: Mesa's software path
// then shows its own front buffer, which holds none of the picture that
// glXCopySubBufferMESA put on the window. On the front buffer way the box
// is drawn again over the nodes before the flush that shows them.
//
// Everything runs on the drawing thread, with the window's context current.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/fps_overlay.h"
#include "linux/glx_window.h"
#include "scene/build_cycle.h"
#include "scene/growth.h"

namespace quindle {

class TCopyThread;

class TX11Presenter {
 public:
  enum class TWay { CopySubBuffer, CopyPixels, FrontBuffer, Off };

  // Chooses the way for the window, puts a black picture into the buffer
  // that is kept and shows it, then starts the copy thread where the way
  // copies and it can.
  explicit TX11Presenter(TGlxWindow& window);
  // Ends the copy thread first, with the drawing context still current.
  ~TX11Presenter();
  TX11Presenter(const TX11Presenter&) = delete;
  TX11Presenter& operator=(const TX11Presenter&) = delete;

  // How the picture reaches the screen, in words ("copy-sub-buffer, copied
  // on a thread of its own"; "..., copied on the drawing thread: the reason").
  const std::string& Text() const { return text_; }
  // The OpenGL colour buffer the runs draw into (a GLenum): GL_BACK where the
  // picture is kept there, GL_FRONT on the front buffer way.
  unsigned DrawBuffer() const;

  // --fps: nodes and frames a second in a box over the picture.
  void ShowRates() { rates_.emplace(); }
  // Where the rates read the nodes drawn so far (over every run on the
  // window), at every Handle; null: none counted.
  void CountNodesWith(std::function<std::uint64_t()> nodesDrawn);

  // Shows what was drawn in the rectangles (window pixels, rows from the
  // top): copies them out of the kept back buffer, or flushes the front
  // buffer; a frame for the rates. After a new size, only once something has
  // been drawn at that size. With a copy thread the copy may still be under
  // way on return.
  void Present(const TDamage& changed);
  // Returns when everything presented is on the screen: the drawing and the
  // copies finished, and the X server done with them. Before every wait and
  // before a phase is told.
  void WaitShown();
  // What the platform's pump saw since the last call: a new size (the
  // window's buffers follow it), an exposure (the picture put back), and
  // the rates' new text about once a second. Nothing once the window is gone.
  void Handle(const TGlxWindow::Events& events);

 private:
  bool Copies() const { return way_ == TWay::CopySubBuffer || way_ == TWay::CopyPixels; }
  // The rates' box on the window, in window pixels; empty without --fps or
  // before the first text.
  TPixelRect Box() const;
  // Shows the rectangles, leaving keep alone where the picture is copied.
  void Show(const TDamage& changed, const TPixelRect& keep);
  // Copies the rectangles out of the back buffer of a window of that size
  // but for where they meet keep, in the current context (either thread's).
  void CopyOut(const TDamage& damage, int width, int height, const TPixelRect& keep) const;
  // The drawing thread's own commands finished, and the server done with them.
  void FinishHere() const;
  // Puts the rates' box on the screen where it is not shown as it is now.
  void ShowBox();

  TGlxWindow& window_;
  const TGlxWindow::Handles gl_;
  TWay way_ = TWay::FrontBuffer;
  void (*copySubBuffer_)(_XDisplay*, unsigned long, int, int, int, int) = nullptr;
  std::string text_;
  std::unique_ptr<TCopyThread> copyThread_;  // null: copies on the drawing thread
  // The window has a new size and nothing was drawn at it yet: the buffers
  // may still be the old size's, and nothing is copied out of them.
  bool resizedSinceDrawing_ = false;
  bool gone_ = false;  // the window went away: nothing more is shown

  std::optional<TFpsOverlay> rates_;
  std::function<std::uint64_t()> nodesDrawn_;
  std::uint64_t nodesSeen_ = 0;  // nodesDrawn_'s count at the last Handle
  bool boxStale_ = true;         // the screen does not show the box as it is now
  std::vector<unsigned char> underBox_;  // the picture under the box while it is drawn in the back buffer
};

}  // namespace quindle
