// The window quindle3d draws on, and its OpenGL context (GLX): a window that
// someone else made (xscreensaver's, the settings dialog's preview, the root
// or virtual root) or one of our own. The context is made for the visual the
// window has; a window that is not ours keeps its visual, its colormap and
// its input: we only listen for its size, exposures and destruction. How the
// picture reaches the screen is the presenter's (x11_presenter.h); this
// class hands it the handles it copies with.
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

struct _XDisplay;

namespace quindle {

class TGlxWindow {
 public:
  // Makes Xlib thread-safe (XInitThreads), so that copies can be made on a
  // thread of their own; before the display is opened, or it does nothing.
  static void InitThreads();
  // InitThreads succeeded: threads other than the drawing one may use Xlib.
  static bool ThreadsInitialized();

  // The target's window with a current context on it, or null with a
  // message in error (no such window, an InputOnly window, a visual OpenGL
  // cannot draw on, no context), before anything is drawn. geometry and
  // visual apply to a window of our own only.
  static std::unique_ptr<TGlxWindow> Open(_XDisplay* display, const TDrawTarget& target, const TGeometry& geometry,
                                         const TVisualRequest& visual, std::string& error);
  ~TGlxWindow();
  TGlxWindow(const TGlxWindow&) = delete;
  TGlxWindow& operator=(const TGlxWindow&) = delete;

  // What the presenter copies with: the connection, the window (a GLX
  // drawable), its XVisualInfo, the drawing thread's GLXContext (current on
  // that thread for the window's life), the screen, and whether the visual
  // has a back buffer.
  struct Handles {
    _XDisplay* display = nullptr;
    unsigned long drawable = 0;
    void* visual = nullptr;
    void* context = nullptr;
    int screen = 0;
    bool doubleBuffered = false;
  };
  const Handles& Gl() const { return gl_; }

  // The window's size as last seen, in pixels.
  int Width() const { return width_; }
  int Height() const { return height_; }

  struct Events {
    bool resized = false;  // the size changed (Width and Height have the new one)
    bool gone = false;     // the window was destroyed, or the server says it is not there
    bool input = false;    // a key, a click or the close button on a window of our own
    bool exposed = false;  // some of the window was exposed: the server has cleared it
  };
  // Handles every event that is waiting and returns; never waits. Once gone,
  // always gone.
  Events Poll();

  // Swaps the window's buffers: Mesa's software path makes a
  // double-buffered window's buffers anew at a new size only at a swap. The
  // caller makes sure no copy out of the old buffers is under way.
  void SwapBuffers();

 private:
  TGlxWindow() = default;

  Handles gl_;
  bool own_ = false;            // made by us: its input ends the saver, and we destroy it
  unsigned long colormap_ = 0;  // of our own window
  int width_ = 0, height_ = 0;
  unsigned long wmProtocols_ = 0, wmDeleteWindow_ = 0;
  bool gone_ = false;
};

}  // namespace quindle
