#include "linux/x11_surface.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "linux/node_pace.h"
#include "linux/stop_signals.h"
#include "scene/gl.h"
#include "scene/pixels.h"
#include "scene/scene_settings.h"

namespace quindle {

X11Surface::X11Surface(GlxWindow& window, bool verbose) : window_(window), verbose_(verbose) {}

void X11Surface::Report(const char* what) {
  if (verbose_) std::fprintf(stderr, "quindle3d: structure %d: %s\n", structure_, what);
}

namespace {

double MonotonicSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

}  // namespace

void X11Surface::Present() {
  Show(0, 0, window_.Width(), window_.Height());
  if (fps_) fps_->CountNode();
  PauseAfterNode(nodeDelay_);
}

void X11Surface::Show(int left, int top, int width, int height) {
  if (!fps_) {
    window_.Present(left, top, width, height);
    return;
  }
  fps_->CountFrame();
  const int windowWidth = window_.Width(), windowHeight = window_.Height();
  const FpsOverlay::Rect box = fps_->Area(windowWidth, windowHeight);
  if (!box.Meets(left, top, width, height)) {
    window_.Present(left, top, width, height);
    return;
  }
  if (!window_.KeepsBackBuffer()) {
    // Drawing goes to the front buffer, over the box: draw the rates again.
    window_.Present(left, top, width, height);
    fps_->Draw(windowWidth, windowHeight);
    return;
  }
  // The copy leaves the box out, so that the rates stay on the screen
  // without a moment of the picture under them: the bands above and below
  // the box, and the parts left and right of it between.
  const int right = left + width, bottom = top + height;
  const int boxRight = box.left + box.width, boxBottom = box.top + box.height;
  const int bandTop = std::max(top, box.top), bandBottom = std::min(bottom, boxBottom);
  window_.Present(left, top, width, box.top - top);
  window_.Present(left, boxBottom, width, bottom - boxBottom);
  window_.Present(left, bandTop, box.left - left, bandBottom - bandTop);
  window_.Present(boxRight, bandTop, right - boxRight, bandBottom - bandTop);
  // A new size moves the box: what is under its new place is no picture yet.
  if (!fps_->DrawnAt(windowWidth, windowHeight)) fps_->Draw(windowWidth, windowHeight);
}

void X11Surface::PumpMessages() {
  const GlxWindow::Events events = window_.Poll();
  // New rates about once a second (this is called after every node, hold
  // tick and wipe step), and the rates again over a picture put back.
  if (fps_ && !events.gone && (fps_->Update(MonotonicSeconds()) || events.exposed))
    fps_->Draw(window_.Width(), window_.Height());
  if (!ended_) {
    if (events.gone) {
      ended_ = true;
      end_ = SaverEnd::WindowGone;
    } else if (events.input) {
      ended_ = true;
      end_ = SaverEnd::Input;
    } else if (StopSignal() != 0) {
      ended_ = true;
      end_ = SaverEnd::Signal;
    }
  }
  // The run ends after this node; the next one starts at the new size.
  if (events.resized && !ended_) restart_ = true;
}

void X11Surface::Sleep(unsigned milliseconds) {
  if (!holding_) {
    // The growth never sleeps: the first sleep of a run is its hold.
    holding_ = true;
    char what[64];
    std::snprintf(what, sizeof what, "%d nodes, holding", growth_ ? static_cast<int>(growth_->NodeCount()) : 0);
    Report(what);
  }
  SleepUnlessStopped(static_cast<std::uint64_t>(milliseconds) * 1000);
}

void X11Surface::Black(int left, int top, int right, int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, static_cast<int>(width_));
  bottom = std::min(bottom, static_cast<int>(height_));
  if (left >= right || top >= bottom) return;
  // Through OpenGL, into the buffer the run draws into, so that it is part
  // of the kept picture; then shown.
  const std::vector<unsigned char> black(static_cast<std::size_t>(right - left) * (bottom - top) * 3, 0);
  DrawPixelRows(static_cast<int>(width_), static_cast<int>(height_), left, top, right - left, bottom - top,
                PixelRows{black.data(), GL_RGB, right - left, 1});
  Show(left, top, right - left, bottom - top);
}

void X11Surface::CopyFromSnapshot(int left, int top, int right, int bottom) { Black(left, top, right, bottom); }

void X11Surface::DrawBlackLine(int x0, int x1, int y) {
  if (!wiping_) {
    wiping_ = true;
    Report("wiping");
  }
  // Like MoveTo(x0, y), LineTo(x1, y): x0 up to, not including, x1.
  Black(std::min(x0, x1), y, std::max(x0, x1), y + 1);
}

void X11Surface::SaveImage(const std::string& path) {
  throw ESaveError("saving the picture (" + path + ") as the wallpaper is a Windows feature");
}

unsigned X11Surface::DrawBuffer() { return window_.KeepsBackBuffer() ? GL_BACK : GL_FRONT; }

SaverEnd X11Surface::Run(const TConfiguration& record, TGrowth& growth) {
  TSceneSettings settings = Bounded(record);
  settings.ClearScreen = true;     // no desktop image on X: draw on black
  settings.SaveWallpaper = false;  // a Windows feature
  growth_ = &growth;
  for (;;) {
    // A stop between two runs ends the saver before another node is drawn;
    // a new size that came meanwhile is the next run's.
    PumpMessages();
    if (ended_) break;
    width_ = static_cast<std::uint32_t>(std::max(window_.Width(), 1));
    height_ = static_cast<std::uint32_t>(std::max(window_.Height(), 1));
    restart_ = holding_ = wiping_ = false;
    ++structure_;
    char what[64];
    std::snprintf(what, sizeof what, "%ux%u, growing", static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    Report(what);
    BuildOnce(*this, growth, settings);
    Report(ended_ ? "stopped" : restart_ ? "restarted" : "wiped");
    if (ended_) break;
  }
  growth_ = nullptr;
  return end_;
}

}  // namespace quindle
