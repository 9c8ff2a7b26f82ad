#include "linux/glx_window.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

// X11 last: its macros (None, Bool, Status) would rename the program's own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/gl.h>
#include <GL/glx.h>

namespace quindle {

namespace {

// GLX's own error numbers, counted from its error base (glxproto.h).
constexpr int GlxBadDrawable = 2;
constexpr int GlxBadWindow = 12;

// What the error handler has seen; one window is watched at a time. The
// handler runs on whichever thread reads the error off the connection (the
// copy thread's too): everything here is read and written under mutex,
// which is never held across an Xlib call.
struct TXErrors {
  std::mutex mutex;
  Window watched = 0;
  bool gone = false;     // an error said the watched window is not there
  int glxErrorBase = -1;
  int quiet = 0;         // > 0: errors are expected and dropped (looking for the virtual root)
  // Other errors, once for each kind (code, request): those seen, and those
  // still to print (by Poll, which first makes sure the window is there).
  std::set<std::pair<int, int>> kinds;
  std::vector<std::string> pending;
};
TXErrors errors;

int OnXError(Display* display, XErrorEvent* e) {
  std::lock_guard<std::mutex> lock(errors.mutex);
  if (errors.quiet > 0) return 0;
  const int code = e->error_code;
  const bool aboutWindow =
      code == BadWindow || code == BadDrawable ||
      (errors.glxErrorBase >= 0 && (code == errors.glxErrorBase + GlxBadDrawable || code == errors.glxErrorBase + GlxBadWindow));
  if (aboutWindow && errors.watched != 0 && e->resourceid == errors.watched) {
    errors.gone = true;
    return 0;
  }
  if (errors.gone || !errors.kinds.insert({code, e->request_code}).second) return 0;
  char text[160] = {};
  XGetErrorText(display, code, text, sizeof text);
  char where[96];
  std::snprintf(where, sizeof where, " (request %d.%d, resource 0x%lx)", e->request_code, e->minor_code,
                static_cast<unsigned long>(e->resourceid));
  errors.pending.push_back(std::string(text) + where);
  return 0;
}

// An error said the watched window is not there.
bool WindowGone() {
  std::lock_guard<std::mutex> lock(errors.mutex);
  return errors.gone;
}

// XInitThreads was called, before the display was opened.
bool threadsInitialized = false;

// The server went away or the connection broke: nothing is left to draw on.
int OnXIOError(Display*) { _exit(0); }

// The window named by __SWM_VROOT on a child of the root, as virtual-root
// window managers and some desktops set it; else the root itself.
Window VirtualRoot(Display* display, int screen) {
  const Window root = RootWindow(display, screen);
  const Atom vroot = XInternAtom(display, "__SWM_VROOT", False);
  Window found = root;
  Window rootReturn = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  // Children may go away while we look: errors about them mean nothing here.
  {
    std::lock_guard<std::mutex> lock(errors.mutex);
    ++errors.quiet;
  }
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && found == root; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, children[i], vroot, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                             &data) == Success &&
          type == XA_WINDOW && format == 32 && items == 1 && data) {
        found = *reinterpret_cast<Window*>(data);
      }
      if (data) XFree(data);
    }
    if (children) XFree(children);
  }
  XSync(display, False);
  std::lock_guard<std::mutex> lock(errors.mutex);
  --errors.quiet;
  return found;
}

// OpenGL draws on the visual in RGBA.
bool GlRgba(Display* display, XVisualInfo* info) {
  int useGl = 0, rgba = 0;
  glXGetConfig(display, info, GLX_USE_GL, &useGl);
  glXGetConfig(display, info, GLX_RGBA, &rgba);
  return useGl && rgba;
}

// The first visual that matches and that OpenGL draws on in RGBA, better()
// ones first; a copy, freed with XFree as Xlib's own are. Null when none.
XVisualInfo* FindVisual(Display* display, long mask, XVisualInfo& wanted, bool (*better)(Display*, XVisualInfo*)) {
  int count = 0;
  XVisualInfo* infos = XGetVisualInfo(display, mask, &wanted, &count);
  XVisualInfo* found = nullptr;
  for (int pass = 0; pass < 2 && !found; ++pass)
    for (int i = 0; i < count && !found; ++i)
      if (GlRgba(display, &infos[i]) && (pass == 1 || !better || better(display, &infos[i]))) {
        found = static_cast<XVisualInfo*>(std::malloc(sizeof(XVisualInfo)));  // XFree frees it
        *found = infos[i];
      }
  if (infos) XFree(infos);
  return found;
}

// Double-buffered with a depth buffer: the kept picture and the scene's depth test.
bool DoubleWithDepth(Display* display, XVisualInfo* info) {
  int doubleBuffered = 0, depth = 0;
  glXGetConfig(display, info, GLX_DOUBLEBUFFER, &doubleBuffered);
  glXGetConfig(display, info, GLX_DEPTH_SIZE, &depth);
  return doubleBuffered && depth >= 16;
}

// Our own window's visual: double-buffered with a depth buffer when there
// is one, else the best that is; or what --visual asks for.
XVisualInfo* ChooseOwnVisual(Display* display, int screen, const TVisualRequest& request, std::string& error) {
  XVisualInfo wanted = {};
  wanted.screen = screen;
  char text[160];
  switch (request.kind) {
    case TVisualRequest::Unset:
    case TVisualRequest::Best:
      break;
    case TVisualRequest::Default:
      wanted.visualid = XVisualIDFromVisual(DefaultVisual(display, screen));
      if (XVisualInfo* info = FindVisual(display, VisualScreenMask | VisualIDMask, wanted, nullptr)) return info;
      std::snprintf(text, sizeof text, "the screen's default visual 0x%lx is not one OpenGL can draw on in RGBA",
                    static_cast<unsigned long>(wanted.visualid));
      error = text;
      return nullptr;
    case TVisualRequest::Class: {
      static const char* names[] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor",
                                    "DirectColor"};
      wanted.c_class = request.visualClass;
      if (XVisualInfo* info = FindVisual(display, VisualScreenMask | VisualClassMask, wanted, DoubleWithDepth))
        return info;
      error = std::string("the screen has no ") + names[request.visualClass] + " visual that OpenGL can draw on in RGBA";
      return nullptr;
    }
    case TVisualRequest::Id:
      wanted.visualid = request.id;
      if (XVisualInfo* info = FindVisual(display, VisualScreenMask | VisualIDMask, wanted, nullptr)) return info;
      std::snprintf(text, sizeof text, "visual 0x%lx is not on this screen, or not one OpenGL can draw on in RGBA",
                    request.id);
      error = text;
      return nullptr;
  }
  static int lists[][12] = {
      {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24, None},
      {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, GLX_DEPTH_SIZE, 16, None},
      {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, GLX_DEPTH_SIZE, 16, None},
  };
  for (int* list : lists)
    if (XVisualInfo* info = glXChooseVisual(display, screen, list)) return info;
  error = "the X server offers no visual that OpenGL can draw on";
  return nullptr;
}

Window CreateOwnWindow(Display* display, const TGeometry& geometry, XVisualInfo* info, Colormap& colormap) {
  const int screen = info->screen;
  const Window root = RootWindow(display, screen);
  const int screenWidth = DisplayWidth(display, screen), screenHeight = DisplayHeight(display, screen);
  const int width = geometry.hasSize ? geometry.width : std::min(800, screenWidth);
  const int height = geometry.hasSize ? geometry.height : std::min(600, screenHeight);
  int x = 0, y = 0;
  if (geometry.hasPosition) {
    x = geometry.xFromRight ? screenWidth - width - geometry.x : geometry.x;
    y = geometry.yFromBottom ? screenHeight - height - geometry.y : geometry.y;
  }
  colormap = XCreateColormap(display, root, info->visual, AllocNone);
  XSetWindowAttributes attributes = {};
  attributes.colormap = colormap;
  attributes.background_pixel = 0;  // black until the first picture
  attributes.border_pixel = 0;
  const Window window = XCreateWindow(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                      info->depth, InputOutput, info->visual,
                                      CWColormap | CWBackPixel | CWBorderPixel, &attributes);
  XStoreName(display, window, "Quindle 3D");
  XClassHint hint = {const_cast<char*>("quindle3d"), const_cast<char*>("Quindle3D")};
  XSetClassHint(display, window, &hint);
  XSizeHints size = {};
  size.flags = USSize | (geometry.hasPosition ? USPosition : 0);
  size.x = x;
  size.y = y;
  size.width = width;
  size.height = height;
  XSetWMNormalHints(display, window, &size);
  return window;
}

}  // namespace

void TGlxWindow::InitThreads() { threadsInitialized = XInitThreads() != 0; }

bool TGlxWindow::ThreadsInitialized() { return threadsInitialized; }

std::unique_ptr<TGlxWindow> TGlxWindow::Open(Display* display, const TDrawTarget& target, const TGeometry& geometry,
                                           const TVisualRequest& visual, std::string& error) {
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
  int glxErrorBase = 0, glxEventBase = 0;
  if (!glXQueryExtension(display, &glxErrorBase, &glxEventBase)) {
    error = "the X server has no GLX (OpenGL) extension";
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(errors.mutex);
    errors.glxErrorBase = glxErrorBase;
  }

  std::unique_ptr<TGlxWindow> w(new TGlxWindow);
  w->gl_.display = display;
  XVisualInfo* info = nullptr;
  switch (target.kind) {
    case TTargetKind::Window:
      w->gl_.drawable = target.window;
      break;
    case TTargetKind::VirtualRoot:
      w->gl_.drawable = VirtualRoot(display, DefaultScreen(display));
      break;
    case TTargetKind::OwnWindow:
      info = ChooseOwnVisual(display, DefaultScreen(display), visual, error);
      if (!info) return nullptr;
      w->gl_.drawable = CreateOwnWindow(display, geometry, info, w->colormap_);
      w->own_ = true;
      w->gl_.visual = info;
      break;
  }
  {
    std::lock_guard<std::mutex> lock(errors.mutex);
    errors.watched = w->gl_.drawable;
    errors.gone = false;
    errors.kinds.clear();
    errors.pending.clear();
  }

  XWindowAttributes attributes = {};
  if (!XGetWindowAttributes(display, w->gl_.drawable, &attributes) || WindowGone()) {
    char text[80];
    std::snprintf(text, sizeof text, "there is no window 0x%lx on this display", w->gl_.drawable);
    error = text;
    w->gone_ = true;
    return nullptr;
  }
  if (attributes.c_class == InputOnly) {
    // It has no pixels: every drawing request on it would fail (BadMatch,
    // BadGC) for ever.
    char text[120];
    std::snprintf(text, sizeof text, "window 0x%lx is an InputOnly window, which nothing can be drawn on", w->gl_.drawable);
    error = text;
    return nullptr;
  }
  w->width_ = attributes.width;
  w->height_ = attributes.height;

  if (!info) {
    // The window's own visual: a window that is not ours cannot change it.
    XVisualInfo wanted = {};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    wanted.screen = XScreenNumberOfScreen(attributes.screen);
    int count = 0;
    info = XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &wanted, &count);
    w->gl_.visual = info;
  }
  int useGl = 0, rgba = 0, doubleBuffered = 0;
  if (info) {
    glXGetConfig(display, info, GLX_USE_GL, &useGl);
    glXGetConfig(display, info, GLX_RGBA, &rgba);
    glXGetConfig(display, info, GLX_DOUBLEBUFFER, &doubleBuffered);
  }
  if (!info || !useGl || !rgba) {
    char text[120];
    std::snprintf(text, sizeof text, "window 0x%lx has visual 0x%lx, on which OpenGL cannot draw in RGBA", w->gl_.drawable,
                  info ? static_cast<unsigned long>(info->visualid) : 0ul);
    error = text;
    return nullptr;
  }

  GLXContext context = glXCreateContext(display, info, nullptr, True);
  if (!context) context = glXCreateContext(display, info, nullptr, False);
  if (!context) {
    error = "no OpenGL context for the window's visual";
    return nullptr;
  }
  w->gl_.context = context;

  long events = StructureNotifyMask | ExposureMask;
  if (w->own_) {
    events |= KeyPressMask | ButtonPressMask;
    w->wmProtocols_ = XInternAtom(display, "WM_PROTOCOLS", False);
    w->wmDeleteWindow_ = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom deleteWindow = w->wmDeleteWindow_;
    XSetWMProtocols(display, w->gl_.drawable, &deleteWindow, 1);
  }
  XSelectInput(display, w->gl_.drawable, events);

  if (!glXMakeCurrent(display, w->gl_.drawable, context)) {
    error = "cannot make the OpenGL context current on the window";
    return nullptr;
  }
  w->gl_.doubleBuffered = doubleBuffered != 0;
  w->gl_.screen = info->screen;
  if (w->own_) XMapWindow(display, w->gl_.drawable);

  return w;
}

TGlxWindow::~TGlxWindow() {
  if (gl_.context) {
    glXMakeCurrent(gl_.display, None, nullptr);
    glXDestroyContext(gl_.display, static_cast<GLXContext>(gl_.context));
  }
  if (own_ && !gone_) XDestroyWindow(gl_.display, gl_.drawable);
  if (colormap_) XFreeColormap(gl_.display, colormap_);
  if (gl_.visual) XFree(gl_.visual);
  XSync(gl_.display, False);
  std::lock_guard<std::mutex> lock(errors.mutex);
  if (errors.watched == gl_.drawable) errors.watched = 0;
}

TGlxWindow::Events TGlxWindow::Poll() {
  Events seen;
  bool exposed = false;
  while (!gone_ && XPending(gl_.display) > 0) {
    XEvent e;
    XNextEvent(gl_.display, &e);
    switch (e.type) {
      case ConfigureNotify:
        if (e.xconfigure.window == gl_.drawable && (e.xconfigure.width != width_ || e.xconfigure.height != height_)) {
          width_ = e.xconfigure.width;
          height_ = e.xconfigure.height;
          seen.resized = true;
        }
        break;
      case Expose:
        exposed = exposed || e.xexpose.window == gl_.drawable;
        break;
      case DestroyNotify:
        if (e.xdestroywindow.window == gl_.drawable) gone_ = true;
        break;
      case KeyPress:
      case ButtonPress:
        seen.input = seen.input || own_;
        break;
      case ClientMessage:
        if (own_ && e.xclient.message_type == wmProtocols_ &&
            static_cast<unsigned long>(e.xclient.data.l[0]) == wmDeleteWindow_)
          seen.input = true;
        break;
      case MappingNotify:
        XRefreshKeyboardMapping(&e.xmapping);
        break;
      default:
        break;
    }
  }
  std::vector<std::string> messages;
  if (!gone_) {
    std::lock_guard<std::mutex> lock(errors.mutex);
    if (!errors.gone) messages = std::move(errors.pending);
    errors.pending.clear();
  }
  if (!messages.empty()) {
    // An error about something else may still come from the window going
    // away (a buffer of the driver's, say): ask for the window before saying so.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(gl_.display, gl_.drawable, &attributes) && !WindowGone())
      for (const std::string& message : messages) std::fprintf(stderr, "quindle3d: X error: %s\n", message.c_str());
  }
  if (WindowGone()) gone_ = true;
  seen.gone = gone_;
  seen.exposed = exposed && !gone_;
  return seen;
}

void TGlxWindow::SwapBuffers() {
  if (!gone_) glXSwapBuffers(gl_.display, gl_.drawable);
}

}  // namespace quindle
