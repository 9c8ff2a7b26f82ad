// The platform-neutral part of the offscreen surface: everything is done
// through OpenGL on the surface's own context, never by writing into the
// context's memory (Mesa's llvmpipe renders into a buffer of its own and
// copies it out on a flush, which would undo such writes).
#include "offscreen/offscreen.h"

#include <algorithm>

#include "scene/gl.h"
#include "offscreen/offscreen_context.h"
#include "scene/pixels.h"

namespace quindle {

// Failure is reported through error_, not by throwing: each early return leaves a message there,
// which makes Ok() false, and no OpenGL call runs without a context.
TOffscreenSurface::TOffscreenSurface(int width, int height) : width_(width), height_(height) {
  if (width < 1 || height < 1 || width > MaxSide || height > MaxSide) {
    error_ = "the image size must be 1 to " + std::to_string(MaxSide) + " pixels each way";
    return;
  }
  context_ = CreateOffscreenContext(width, height, error_);
  if (!context_) {
    // Ok() looks only at the text, so a null context must never leave it empty.
    if (error_.empty()) error_ = "no offscreen OpenGL context";
    return;
  }
  glViewport(0, 0, width, height);
  glDrawBuffer(GL_FRONT);
  glReadBuffer(GL_FRONT);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TOffscreenSurface::~TOffscreenSurface() = default;

int TOffscreenSurface::Count(Call call) const {
  return static_cast<int>(std::count_if(Trace.begin(), Trace.end(), [call](const Event& e) { return e.call == call; }));
}

void TOffscreenSurface::PutRows(int left, int top, int right, int bottom, const std::vector<unsigned char>& rgb) {
  DrawPixelRows(width_, height_, left, top, right - left, bottom - top, TPixelRows{rgb.data(), GL_RGB, right - left, 1});
}

void TOffscreenSurface::CopyFromSnapshot(const TPixelRect& rect) {
  // Recorded before clipping, so a strip that lies wholly outside the surface still counts, under
  // the row that was asked for.
  Trace.push_back({Call::SnapshotStrip, rect.Top});
  const TPixelRect r = rect.Clipped(width_, height_);
  if (r.Empty()) return;
  const int left = r.Left, top = r.Top, right = r.Right, bottom = r.Bottom;
  // Zero-filled, so pixels that the loops skip because the desktop image is smaller than the
  // surface come out black.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(right - left) * (bottom - top) * 3, 0);
  for (int y = top; y < bottom; ++y) {
    if (y >= Snapshot.Height) break;
    for (int x = left; x < right && x < Snapshot.Width; ++x) {
      // Both buffers are packed rows from the top, but the source is indexed by the image's own
      // width and the target from the clipped corner. With an image 4 wide and left 1, top 2,
      // pixel (1, 2) is read at byte (2 * 4 + 1) * 3 = 27 and written at byte 0.
      const std::uint8_t* bgr = &Snapshot.Bgr[(static_cast<std::size_t>(y) * Snapshot.Width + x) * 3];
      unsigned char* out = &rgb[(static_cast<std::size_t>(y - top) * (right - left) + (x - left)) * 3];
      out[0] = bgr[2];
      out[1] = bgr[1];
      out[2] = bgr[0];
    }
  }
  PutRows(left, top, right, bottom, rgb);
}

void TOffscreenSurface::FillBlack(const TPixelRect& rect) {
  Trace.push_back({Call::BlackLine, rect.Top});
  const TPixelRect r = rect.Clipped(width_, height_);
  if (r.Empty()) return;
  FillBlackRows(width_, height_, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

TBmpImage TOffscreenSurface::Picture() {
  MakeCurrent();
  TBmpImage image;
  image.Width = width_;
  image.Height = height_;
  image.Bgr = ReadFrontBuffer(width_, height_);
  return image;
}
ColorRef TOffscreenSurface::Pixel(int x, int y) {
  // Outside gives 0, which a black pixel gives too.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  MakeCurrent();
  unsigned char rgba[4] = {};
  glFinish();
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_FRONT);
  // OpenGL counts rows from the bottom: on a surface 100 high, y = 0 reads row 99.
  glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPopClientAttrib();
  // Red goes in the lowest byte: red 255, green 128, blue 0 gives 0x0080FF.
  return static_cast<ColorRef>(rgba[0]) | (static_cast<ColorRef>(rgba[1]) << 8) | (static_cast<ColorRef>(rgba[2]) << 16);
}

void TOffscreenSurface::SaveImage(const std::string& path) {
  Trace.push_back({Call::Save, 0});
  const TBmpImage picture = Picture();
  if (!quindle::WriteBmpFile(path, picture)) throw ESaveError("cannot write the picture to " + path);
}

void TOffscreenSurface::Present(const TDamage& changed) {
  // Keeps a copy for every call, so the list grows with the run.
  Presented.push_back(changed);
  glFlush();
}

void TOffscreenSurface::MakeCurrent() {
  // Does nothing when the constructor failed to get a context.
  if (context_) context_->MakeCurrent();
}

// A time already past leaves the clock alone: at 5 s, sleeping until 3 keeps 5.
void TOffscreenPlatform::SleepUntil(double at) { clock_ = std::max(clock_, at); }

void TOffscreenPlatform::SavePicture(TStepLane&) { throw ESaveError("an offscreen run saves no wallpaper"); }

void TOffscreenPlatform::StepShown(TStepLane& lane, const TBuildStep& step) {
  // The callback is optional; calling an empty std::function would throw.
  if (OnStep) OnStep(lane, step);
}

}  // namespace quindle
