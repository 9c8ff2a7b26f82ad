#include "linux/x11_presenter.h"


#include <algorithm>
#include <utility>
#include <cstdlib>
#include <cstring>

#include "linux/copy_thread.h"
#include "linux/stop_signals.h"
#include "scene/pixels.h"

// X11 last: its macros (None, Bool, Status) would rename the program's own.
#include <X11/Xlib.h>
#include <GL/gl.h>
#include <GL/glx.h>

namespace quindle {

namespace {

const char* WayName(TX11Presenter::TWay way) {
  switch (way) {
    case TX11Presenter::TWay::CopySubBuffer: return "copy-sub-buffer";
    case TX11Presenter::TWay::CopyPixels: return "copy-pixels";
    case TX11Presenter::TWay::FrontBuffer: return "front";
    case TX11Presenter::TWay::Off: return "none";
  }
  return "";
}

TX11Presenter::TWay ChooseWay(const TGlxWindow::Handles& gl) {
  if (!gl.doubleBuffered) return TX11Presenter::TWay::FrontBuffer;
  if (const char* asked = std::getenv("QUINDLE3D_PRESENT")) {
    if (std::strcmp(asked, "front") == 0) return TX11Presenter::TWay::FrontBuffer;
    if (std::strcmp(asked, "copy-pixels") == 0) return TX11Presenter::TWay::CopyPixels;
    if (std::strcmp(asked, "none") == 0) return TX11Presenter::TWay::Off;
  }
  const char* extensions = glXQueryExtensionsString(gl.display, gl.screen);
  const bool subBuffer = extensions && std::strstr(extensions, "GLX_MESA_copy_sub_buffer") != nullptr;
  return subBuffer ? TX11Presenter::TWay::CopySubBuffer : TX11Presenter::TWay::CopyPixels;
}

bool Meets(const TDamage& damage, const TPixelRect& r) {
  for (const TPixelRect& d : damage)
    if (d.Left < r.Right && r.Left < d.Right && d.Top < r.Bottom && r.Top < d.Bottom) return true;
  return false;
}

// Copies width x height pixels at (left, top) of the back buffer of a
// surface of surfaceWidth x surfaceHeight pixels (rows counted from the top)
// to the same place in the front buffer, 1:1, under the same state as
// DrawPixelRows; the draw and read buffers come back too.
void CopyBackToFront(int surfaceWidth, int surfaceHeight, const TPixelRect& r) {
  TPixelExactScope scope(surfaceWidth, surfaceHeight);
  glReadBuffer(GL_BACK);
  glDrawBuffer(GL_FRONT);
  glPixelZoom(1.0f, 1.0f);
  scope.MoveRasterTo(r.Left, r.Bottom);  // OpenGL names a rectangle by its lower-left corner
  glCopyPixels(r.Left, surfaceHeight - r.Bottom, r.Right - r.Left, r.Bottom - r.Top, GL_COLOR);
}

// The rectangle of the back buffer of a surface of that size, into pixels
// (RGBA, rows bottom-up), or from them back into it.
void ReadBack(int surfaceWidth, int surfaceHeight, const TPixelRect& r, std::vector<unsigned char>& pixels) {
  TPixelExactScope scope(surfaceWidth, surfaceHeight);
  pixels.resize(static_cast<std::size_t>(r.Right - r.Left) * (r.Bottom - r.Top) * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(r.Left, surfaceHeight - r.Bottom, r.Right - r.Left, r.Bottom - r.Top, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
}

void WriteBack(int surfaceWidth, int surfaceHeight, const TPixelRect& r, const std::vector<unsigned char>& pixels) {
  TPixelExactScope scope(surfaceWidth, surfaceHeight);
  glDrawBuffer(GL_BACK);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelZoom(1.0f, 1.0f);
  scope.MoveRasterTo(r.Left, r.Bottom);
  glDrawPixels(r.Right - r.Left, r.Bottom - r.Top, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

}  // namespace

TX11Presenter::TX11Presenter(TGlxWindow& window) : window_(window), gl_(window.Gl()), way_(ChooseWay(gl_)) {
  if (way_ == TWay::CopySubBuffer) {
    copySubBuffer_ = reinterpret_cast<void (*)(Display*, unsigned long, int, int, int, int)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    if (!copySubBuffer_) way_ = TWay::CopyPixels;
  }
  // A black picture from the start, in the buffer that is kept.
  const int width = window_.Width(), height = window_.Height();
  glDrawBuffer(DrawBuffer());
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Show(TDamage(TPixelRect{0, 0, width, height}), TPixelRect{});

  text_ = WayName(way_);
  if (!Copies()) return;
  std::string why;
  const char* asked = std::getenv("QUINDLE3D_COPY_THREAD");
  if (asked && std::strcmp(asked, "off") == 0) {
    why = "QUINDLE3D_COPY_THREAD=off";
  } else if (!TGlxWindow::ThreadsInitialized()) {
    why = "Xlib is not thread-safe here";
  } else {
    copyThread_ = TCopyThread::Start(
        gl_.display, gl_.drawable, gl_.visual, gl_.context,
        [this](const TDamage& damage, int w, int h, const TPixelRect& keep) { CopyOut(damage, w, h, keep); }, why);
  }
  text_ += copyThread_ ? ", copied on a thread of its own" : ", copied on the drawing thread: " + why;
}

TX11Presenter::~TX11Presenter() { copyThread_.reset(); }

unsigned TX11Presenter::DrawBuffer() const { return way_ == TWay::FrontBuffer ? GL_FRONT : GL_BACK; }

void TX11Presenter::CountNodesWith(std::function<std::uint64_t()> nodesDrawn) {
  nodesDrawn_ = std::move(nodesDrawn);
  nodesSeen_ = nodesDrawn_ ? nodesDrawn_() : 0;
}

TPixelRect TX11Presenter::Box() const {
  if (!rates_) return {};
  const TFpsOverlay::Rect a = rates_->Area(window_.Width(), window_.Height());
  return TPixelRect{a.left, a.top, a.left + a.width, a.top + a.height}.Clipped(window_.Width(), window_.Height());
}

void TX11Presenter::Present(const TDamage& changed) {
  if (changed.Empty()) return;
  if (rates_) rates_->CountFrame();
  const TPixelRect box = Box();
  Show(changed, box);
  if (boxStale_ && !box.Empty()) ShowBox();
}

void TX11Presenter::Show(const TDamage& changed, const TPixelRect& keep) {
  if (gone_) return;
  resizedSinceDrawing_ = false;
  const int width = window_.Width(), height = window_.Height();
  switch (way_) {
    case TWay::Off:
      // Nothing is shown; the drawing is flushed as where a copy is posted.
      glFlush();
      return;
    case TWay::FrontBuffer:
      // The nodes went into the front buffer, over the box: the box again
      // before the flush that shows them both.
      if (!keep.Empty() && (boxStale_ || Meets(changed, keep))) {
        rates_->Draw(width, height, GL_FRONT);
        boxStale_ = false;
      }
      glFlush();
      break;
    case TWay::CopySubBuffer:
    case TWay::CopyPixels:
      if (copyThread_) {
        copyThread_->Post(changed, width, height, keep);
        return;
      }
      CopyOut(changed, width, height, keep);
      break;
  }
  XFlush(gl_.display);
}

void TX11Presenter::CopyOut(const TDamage& damage, int width, int height, const TPixelRect& keep) const {
  const auto copy = [&](const TPixelRect& r) {
    if (r.Empty()) return;
    if (way_ == TWay::CopySubBuffer) {
      // OpenGL counts rows from the bottom.
      copySubBuffer_(gl_.display, gl_.drawable, r.Left, height - r.Bottom, r.Right - r.Left, r.Bottom - r.Top);
    } else {
      CopyBackToFront(width, height, r);
    }
  };
  const TPixelRect k = keep.Clipped(width, height);
  for (const TPixelRect& part : damage) {
    const TPixelRect r = part.Clipped(width, height);
    if (r.Empty()) continue;
    if (k.Empty() || r.Right <= k.Left || k.Right <= r.Left || r.Bottom <= k.Top || k.Bottom <= r.Top) {
      copy(r);
      continue;
    }
    // The parts of r around keep: the bands above and below it, and the
    // parts left and right of it between them.
    const int bandTop = std::max(r.Top, k.Top), bandBottom = std::min(r.Bottom, k.Bottom);
    copy(TPixelRect{r.Left, r.Top, r.Right, std::min(r.Bottom, k.Top)});
    copy(TPixelRect{r.Left, std::max(r.Top, k.Bottom), r.Right, r.Bottom});
    copy(TPixelRect{r.Left, bandTop, std::min(r.Right, k.Left), bandBottom});
    copy(TPixelRect{std::max(r.Left, k.Right), bandTop, r.Right, bandBottom});
  }
  if (way_ == TWay::CopyPixels) glFlush();
}

void TX11Presenter::FinishHere() const {
  // A flush does not wait for the renderer on every driver (a hardware one
  // takes the commands and returns): the picture is whole only once they
  // are finished, and on the window once the server has done its part.
  glFinish();
  XSync(gl_.display, False);
}

void TX11Presenter::WaitShown() {
  if (copyThread_) {
    copyThread_->WaitShown();
  } else if (way_ == TWay::Off) {
    // Where a copy would be waited for, the drawing is: the baseline's time
    // holds all of its drawing, and no wait for a server.
    glFinish();
  } else {
    FinishHere();
  }
}

void TX11Presenter::ShowBox() {
  const TPixelRect box = Box();
  if (box.Empty() || resizedSinceDrawing_) return;  // shown by the first Present at the new size
  boxStale_ = false;
  const int width = window_.Width(), height = window_.Height();
  switch (way_) {
    case TWay::Off:
      return;
    case TWay::FrontBuffer:
      rates_->Draw(width, height, GL_FRONT);
      glFlush();
      XFlush(gl_.display);
      return;
    case TWay::CopySubBuffer:
    case TWay::CopyPixels:
      break;
  }
  // The box goes into the back buffer for the moment of its own copy, made
  // here with nothing else under way (the copy thread may take in drawing
  // that comes after a post), and the picture under it comes back before
  // anything else is drawn: the kept picture never holds the box.
  WaitShown();
  ReadBack(width, height, box, underBox_);
  rates_->Draw(width, height, GL_BACK);
  CopyOut(TDamage(box), width, height, TPixelRect{});
  FinishHere();
  WriteBack(width, height, box, underBox_);
}

void TX11Presenter::Handle(const TGlxWindow::Events& events) {
  gone_ = gone_ || events.gone;
  if (gone_) return;
  if (events.resized) {
    // No copy may be under way: it reads the buffers that change now.
    WaitShown();
    if (gl_.doubleBuffered) {
      // Mesa's software path makes the buffers of a double-buffered window
      // anew at its new size only at a swap; other drivers follow the size
      // by themselves. What the swap shows is drawn over by the next run.
      window_.SwapBuffers();
      // Copying out before the next drawing would copy buffers of the old
      // size into the new window (BadValue from the server): wait for it.
      resizedSinceDrawing_ = true;
    }
    boxStale_ = true;  // the box has a new place
  }
  if (events.exposed) {
    boxStale_ = true;  // the server cleared the box's place too
    // The kept picture back on the whole window; a single-buffered window
    // keeps no picture to put back.
    if (Copies() && !resizedSinceDrawing_) Show(TDamage(TPixelRect{0, 0, window_.Width(), window_.Height()}), Box());
  }
  if (rates_) {
    if (nodesDrawn_) {
      const std::uint64_t count = nodesDrawn_();
      rates_->CountNodes(count - nodesSeen_);
      nodesSeen_ = count;
    }
    if (rates_->Update(MonotonicSeconds())) boxStale_ = true;
  }
  if (boxStale_) ShowBox();
}

}  // namespace quindle
