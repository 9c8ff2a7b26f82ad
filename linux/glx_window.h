// The window quindle3d draws on, and its OpenGL context (GLX): a window that
// someone else made (xscreensaver's, the settings dialog's preview, the root
// or virtual root) or one of our own. The context is made for the visual the
// window has; a window that is not ours keeps its visual, its colormap and
// its input: we only listen for its size, exposures and destruction.
//
// How the picture reaches the screen depends on the visual:
//  - double-buffered (the usual GL visual, and the one xscreensaver gives a
//    GL hack): every run draws into the back buffer, which is never swapped
//    and so keeps the picture, and each node is copied out to the window
//    (Present). The copy is what Mesa's software renderer, hardware drivers
//    and compositors all put on screen alike, and an exposed window (the
//    unlock dialog gone, a window moved away) gets its picture back.
//  - single-buffered: every run draws into the front buffer and each flush
//    is on screen, as on Windows; an exposed part stays black until the next
//    structure.
// The copy is glXCopySubBufferMESA where the GLX has it (Mesa, every
// driver), else glCopyPixels from the back to the front buffer (OpenGL 1.1).
// The copies are made on a thread of their own where the OpenGL has sync
// objects and Xlib was made thread-safe (InitThreads): copy_thread.h; else
// on the drawing thread, which then waits for each of them.
// $QUINDLE3D_PRESENT=copy-sub-buffer|copy-pixels|front picks a way by hand,
// $QUINDLE3D_COPY_THREAD=off keeps the copies on the drawing thread;
// $QUINDLE3D_PRESENT=none draws into the back buffer and never shows it (the
// drawing is only flushed where a copy would be posted, and finished where
// one would be waited for): the benchmark's baseline for what presenting
// costs (bench/linux/present_bench.py).
//
// The process's X error handlers are installed by Open: an error about our
// window (BadWindow, BadDrawable, GLX's BadDrawable or BadWindow) means it
// went away and is reported by Poll as gone, quietly; other errors are
// printed on stderr once for each kind (error code and request), however
// often they come. A broken connection to the X server ends the
// process at once with status 0. No X11 header here: they define macros
// (None, Bool, Status) that other headers of the program use as names.
#pragma once

#include <memory>
#include <string>

#include "linux/options.h"
#include "scene/build_cycle.h"

struct _XDisplay;

namespace quindle {

class TCopyThread;

class TGlxWindow {
 public:
  enum class Presenting { CopySubBuffer, CopyPixels, FrontBuffer, Off };

  // Makes Xlib thread-safe (XInitThreads), so that copies can be made on a
  // thread of their own; before the display is opened, or it does nothing.
  static void InitThreads();

  // The target's window with a current context on it, or null with a
  // message in error (no such window, an InputOnly window, a visual OpenGL
  // cannot draw on, no context), before anything is drawn. geometry and
  // visual apply to a window of our own only.
  static std::unique_ptr<TGlxWindow> Open(_XDisplay* display, const TDrawTarget& target, const TGeometry& geometry,
                                         const TVisualRequest& visual, std::string& error);
  ~TGlxWindow();
  TGlxWindow(const TGlxWindow&) = delete;
  TGlxWindow& operator=(const TGlxWindow&) = delete;

  unsigned long Id() const { return window_; }
  bool Own() const { return own_; }
  // How the picture reaches the screen, in words ("copy-sub-buffer, copied
  // on a thread of its own"; "..., copied on the drawing thread: the reason").
  const std::string& PresentingText() const { return presentingText_; }
  bool KeepsBackBuffer() const { return presenting_ != Presenting::FrontBuffer; }
  // The window's size as last seen, in pixels.
  int Width() const { return width_; }
  int Height() const { return height_; }

  struct Events {
    bool resized = false;  // the size changed (Width and Height have the new one)
    bool gone = false;     // the window was destroyed, or the server says it is not there
    bool input = false;    // a key, a click or the close button on a window of our own
    bool exposed = false;  // the kept picture was put back on the whole window
  };
  // Handles every event that is waiting and returns; never waits. An
  // exposure puts the kept picture back. Once gone, always gone.
  Events Poll();

  // Shows the rectangle [left, left + width) x [top, top + height) (window
  // coordinates, rows from the top) of what was drawn: copies it out of the
  // back buffer, or flushes when drawing goes to the front buffer. After a
  // new size, only once something has been drawn at that size. With a copy
  // thread the copy is posted to it and may still be under way on return.
  void Present(int left, int top, int width, int height);
  // The same for every rectangle of damage, with one flush for them all.
  void Present(const TDamage& damage);
  void PresentAll() { Present(0, 0, width_, height_); }
  // Returns when everything presented is on the screen; before a wait or a
  // sleep, and before drawing on the front buffer.
  void WaitShown();

 private:
  TGlxWindow() = default;
  // Copies the rectangles out of the back buffer of a window of that size,
  // in the current context (either thread's).
  void CopyOut(const TDamage& damage, int width, int height);
  // Starts the copy thread where the way copies and it can (copy_thread.h);
  // visual: the window's XVisualInfo.
  void StartCopyThread(void* visual);

  _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  bool own_ = false;
  unsigned long colormap_ = 0;  // of our own window
  void* visual_ = nullptr;      // XVisualInfo*
  void* context_ = nullptr;     // GLXContext
  void (*copySubBuffer_)(_XDisplay*, unsigned long, int, int, int, int) = nullptr;
  bool doubleBuffered_ = false;  // the visual's
  Presenting presenting_ = Presenting::FrontBuffer;
  int width_ = 0, height_ = 0;
  unsigned long wmProtocols_ = 0, wmDeleteWindow_ = 0;
  bool gone_ = false;
  bool resizedSinceDrawing_ = false;
  std::string presentingText_;
  std::unique_ptr<TCopyThread> copyThread_;  // null: copies on the drawing thread
};

}  // namespace quindle
