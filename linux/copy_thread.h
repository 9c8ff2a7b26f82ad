// Copies out of the kept back buffer on a thread of its own, so that the
// drawing never stops for them.
//
// A copy to the screen must wait until what it copies is drawn. Made on the
// drawing thread, that wait stops the drawing once a frame, and the copy's
// trip to the X server stops it again: with Mesa's software renderer, whose
// threads rasterize one frame while the program draws the next, the stops
// cost more than the copies (docs/PERFORMANCE.md). Here the drawing thread
// only marks where its commands end (a sync object, glFenceSync) and hands
// the changed rectangles over; this thread waits for the mark in a second
// context on the same window, sharing the first one's objects, and copies.
// Rectangles handed over while a copy is under way are gathered and copied
// together after it.
//
// A copy may take in a part of the next frame's nodes that the renderer has
// already drawn where the rectangles lie; those nodes are in the next
// rectangles and copied again whole, so the screen always ends as the kept
// picture. Each post also names a part of the screen the copies leave alone
// (the --fps box, which lies over the picture): the newest post's counts.
// Whoever waits, sleeps, copies by itself or changes the window's buffers
// calls WaitShown first.
//
// Xlib must be thread-safe (XInitThreads before the display was opened),
// and the context direct (sync objects do not cross an indirect GLX).
// Stop signals are blocked on this thread: they cut the drawing thread's
// sleeps short (stop_signals.h). No X11 header here (glx_window.h says why).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "scene/build_cycle.h"

struct _XDisplay;

namespace quindle {

class TCopyThread {
 public:
  // Copies the rectangles (window pixels, rows from the top) of a window of
  // that size out of the back buffer, but for where they meet keep (empty:
  // nowhere); runs on the copy thread, with its context current on the
  // window. The thread finishes its context's commands and has the server
  // do the copies afterwards.
  using Copier = std::function<void(const TDamage& damage, int width, int height, const TPixelRect& keep)>;

  // The thread with its context current on window (visual: its XVisualInfo,
  // share: the drawing context, current on the calling thread), or null with
  // the reason in why: no sync objects, no second direct context, or the
  // context cannot be made current there. Then the caller copies itself.
  static std::unique_ptr<TCopyThread> Start(_XDisplay* display, unsigned long window, void* visual, void* share,
                                           Copier copy, std::string& why);
  // Ends the thread without waiting for what is not copied yet (the window
  // is going away), then its context.
  ~TCopyThread();
  TCopyThread(const TCopyThread&) = delete;
  TCopyThread& operator=(const TCopyThread&) = delete;

  // Marks the end of the drawing so far in the calling (drawing) context,
  // flushes it and hands the rectangles over, with the part of the screen
  // that no copy may write (keep; empty: none); returns at once.
  void Post(const TDamage& damage, int width, int height, const TPixelRect& keep);
  // Returns when everything posted is on the screen: copied, the copies
  // finished, and done by the X server. Never while a copy is under way.
  void WaitShown();

 private:
  TCopyThread() = default;
  void Loop();

  struct Sync;  // OpenGL's sync object functions
  _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  void* context_ = nullptr;  // GLXContext of this thread
  Copier copy_;
  std::unique_ptr<Sync> sync_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_: what is posted and not yet taken by the thread.
  void* fence_ = nullptr;  // GLsync ending the drawing posted so far
  TDamage pending_;
  int width_ = 0, height_ = 0;
  TPixelRect keep_;
  bool copying_ = false;  // the thread has taken a post and not yet shown it
  bool quit_ = false;
  int started_ = 0;  // 1: the context is current on the window, -1: it cannot be
  std::thread thread_;
};

}  // namespace quindle
