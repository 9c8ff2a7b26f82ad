// Fills a shm buffer out of the kept picture on a thread of its own, so that
// the drawing never stops for it.
//
// Reading the picture back must wait until what it reads is drawn. Made on
// the drawing thread, that wait stops the drawing at every commit: with
// Mesa's software renderer, whose threads rasterize one frame while the
// program draws the next, the stops cost far more than the copies
// (docs/PERFORMANCE.md); a pixel buffer object does not help, its reads
// wait as well. Here the drawing thread only marks where its commands end (a
// sync object, glFenceSync) and hands a job over; this thread waits for the
// mark in a context of its own that shares the drawing context's objects,
// reads the rectangles out of the picture's renderbuffer into the buffer
// and copies what the last commit's buffer holds. The drawing thread
// commits the buffer once the job is done (the wake descriptor tells it).
//
// A read may take in a part of the next nodes that the renderer has already
// drawn where its rectangles lie; those nodes changed after the mark, so
// they are gathered for the next commit and read again whole: what the
// compositor shows always ends as the kept picture.
//
// Without a thread (none could be started, or $QUINDLE3D_COPY_THREAD=off)
// the caller runs the same copy itself (CopyShm), after glFinish.
#pragma once

#include <EGL/egl.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scene/damage.h"

namespace quindle {

// One buffer's filling. Rectangles in buffer pixels, rows from the top.
struct TShmCopyJob {
  void* fence = nullptr;  // GLsync: the drawing to wait for (the thread's; deleted there)
  unsigned picture = 0;   // the kept picture's colour renderbuffer (RGBA8)
  unsigned overlay = 0;   // the rates' box over a copy of it (0: none)
  int width = 0, height = 0;
  unsigned char* data = nullptr;        // the buffer: XRGB8888, rows top-down, width * 4 bytes each
  const unsigned char* last = nullptr;  // the last commit's buffer, the same layout (null: none)
  std::vector<TPixelRect> read;         // out of the picture
  std::vector<TPixelRect> kept;         // out of last
  TPixelRect box;                       // out of the overlay, over the rest (empty: none)
  // Told back: the rectangles to damage (what was read, and the box), the
  // seconds waiting for the drawing and copying.
  std::vector<TPixelRect> damage;
  double waitedSeconds = 0, copySeconds = 0;
};

// The copy itself, with the calling thread's current context: reads the
// job's rectangles through pictureFbo and overlayFbo (framebuffers of that
// context with the job's renderbuffers attached), converts them to
// XRGB8888, and copies the kept ones. packInvert: the context has Mesa's
// pack invert (rows top-down straight into the buffer; else through rows).
void CopyShm(TShmCopyJob& job, unsigned pictureFbo, unsigned overlayFbo, bool packInvert,
             std::vector<unsigned char>& rows);

class TShmCopier {
 public:
  // The thread with a context of its own that shares `share` (the drawing
  // context, current on the calling thread), current on no surface; wake:
  // a descriptor written to (8 bytes, an eventfd's) when a job is done. Null
  // with the reason in why: no context, no sync objects, or no thread.
  static std::unique_ptr<TShmCopier> Start(EGLDisplay display, EGLConfig config, EGLContext share, int wake,
                                           std::string& why);
  // Waits for the job under way, then ends the thread and its context.
  ~TShmCopier();
  TShmCopier(const TShmCopier&) = delete;
  TShmCopier& operator=(const TShmCopier&) = delete;

  // Marks the end of the drawing so far in the calling (drawing) context,
  // flushes it and hands the job over; returns at once. One job at a time:
  // only when Done.
  void Post(TShmCopyJob job);
  // No job under way (the last one's result may be taken).
  bool Done();
  // Waits until no job is under way.
  void Wait();
  // The last job done, with what it took (its rectangles cleared).
  TShmCopyJob Result();

 private:
  TShmCopier() = default;
  void Loop();

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;  // this thread's
  int wake_ = -1;
  bool packInvert_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_.
  TShmCopyJob job_;
  bool posted_ = false;  // job_ waits for the thread or is under way
  bool quit_ = false;
  int started_ = 0;  // 1: the context is current on the thread, -1: it cannot be
  std::thread thread_;
};

}  // namespace quindle
