#include "host/win_surface.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>

#include "classlib/application.h"
#include "bmp/bmp_file.h"
#include "scene/gl.h"
#include "scene/pixels.h"
#include "version.h"

namespace quindle {

namespace {

constexpr const char* kWallpaperFile = "quindle3d.bmp";

}  // namespace

void PumpThreadMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void TWinSurface::Attach(classlib::TCanvas* canvas, std::uint32_t width, std::uint32_t height) {
  canvas_ = canvas;
  width_ = width;
  height_ = height;
  newSize_.reset();
}

void TWinSurface::Resize(std::uint32_t width, std::uint32_t height) { newSize_.emplace(width, height); }

void TWinSurface::TakeNewSize() {
  if (!newSize_) return;
  width_ = newSize_->first;
  height_ = newSize_->second;
  newSize_.reset();
}

void TWinSurface::SetDesktopSnapshot(classlib::TBitmap* snapshot, int left, int top) {
  snapshot_ = snapshot;
  snapshotLeft_ = left;
  snapshotTop_ = top;
}

void TWinSurface::SetContext(HDC dc, HGLRC context) {
  dc_ = dc;
  context_ = context;
}

void TWinSurface::MakeCurrent() {
  if (context_ != nullptr && wglGetCurrentContext() != context_) wglMakeCurrent(dc_, context_);
}

double TWinPlatform::Now() {
  LARGE_INTEGER count{}, frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void TWinPlatform::SleepUntil(double at) {
  const double seconds = at - Now();
  if (seconds > 0) {
    // Whole milliseconds, rounded up: the driver looks again if woken early.
    ::Sleep(static_cast<DWORD>(seconds * 1000 + 0.999));
  }
  lastMark_ = Now();
  if (battery_) battery_->Slept(lastMark_);
}

void TWinPlatform::Follow(const TBuildStep* step) {
  if (!battery_) return;
  const TOnBattery now = battery_->At(Now());
  if (now == TOnBattery::Black && stayBlack_) {
    stayBlack_();
  } else if (now == TOnBattery::Slower && step != nullptr) {
    if (!battery_->StepTaken(Now(), step->WaitMs / 1000.0)) return;
    const double rest = battery_->RestOwed(Now());
    // A hold tick's rest is a third of a second: input that comes in it
    // wakes it (QS_INPUT only: timers and paints must not cut it short);
    // the driver's pump after it ends the saver.
    if (rest > 0)
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(rest * 1000 + 0.5), QS_INPUT);
  } else {
    return;
  }
  lastMark_ = Now();
  battery_->Rested(lastMark_);
}

void TWinPlatform::Pump() {
  if (pump_) pump_();
}

void TWinPlatform::SavePicture(TStepLane& lane) {
  TWinSurface* surface = lane.Host<TWinSurface>();
  if (surface == nullptr) throw ESaveError("the lane has no window surface to save");
  surface->SavePicture();
}

void TWinPlatform::RunStarting(TStepLane& lane) {
  if (TWinSurface* surface = lane.Host<TWinSurface>()) surface->TakeNewSize();
  busy_[&lane] = 0;
  lastMark_ = Now();
  Follow(nullptr);  // on battery with Black: black before anything is drawn
  Trace(lane, "starting");
}

void TWinPlatform::PhaseBegun(TStepLane& lane, TRunPhase phase) { Trace(lane, PhaseName(phase)); }

void TWinPlatform::StepShown(TStepLane& lane, const TBuildStep& step) {
  const double now = Now();
  busy_[&lane] += now - lastMark_;
  lastMark_ = now;
  Follow(&step);
}

void TWinPlatform::RunEnded(TStepLane& lane, TRunEndReason reason) {
  Trace(lane, RunEndName(reason));
  lastMark_ = Now();
}

void TWinPlatform::LaneRemoved(TStepLane& lane) {
  busy_.erase(&lane);
  if (OnLaneRemoved) OnLaneRemoved(lane);
}

void TWinPlatform::Trace(TStepLane& lane, const char* event) {
  const TWinSurface* surface = lane.Host<TWinSurface>();
  if (surface == nullptr) return;
  RECT at{};
  if (surface->Canvas() != nullptr) GetWindowRect(WindowFromDC(surface->Canvas()->Handle()), &at);
  char line[160];
  std::snprintf(line, sizeof line, "quindle3d: %ux%u%+ld%+ld %s nodes=%u busy=%.4f at=%.4f\n", surface->Width(),
                surface->Height(), at.left, at.top, event, static_cast<unsigned>(lane.Growth().NodeCount()),
                busy_[&lane], Now());
  OutputDebugStringA(line);
}

void TWinSurface::CopyFromSnapshot(const TPixelRect& rect) {
  if (canvas_ == nullptr || snapshot_ == nullptr) return;
  const classlib::TBitmap& snapshot = *snapshot_;
  // The rectangle in the image's pixels, and the part of it the image has;
  // the rest of the rectangle (a monitor the image never saw) is black.
  const TPixelRect inImage{rect.Left + snapshotLeft_, rect.Top + snapshotTop_, rect.Right + snapshotLeft_,
                           rect.Bottom + snapshotTop_};
  const TPixelRect had = inImage.Clipped(snapshot.Width(), snapshot.Height());
  if (!(had == inImage)) FillBlack(rect);
  if (had.Empty()) return;
  const TPixelRect onSurface{had.Left - snapshotLeft_, had.Top - snapshotTop_, had.Right - snapshotLeft_,
                             had.Bottom - snapshotTop_};
  if (WritesThroughGdi) {
    canvas_->CopyRect({onSurface.Left, onSurface.Top, onSurface.Right, onSurface.Bottom}, snapshot_->Canvas(),
                      {had.Left, had.Top, had.Right, had.Bottom});
  }
  if (wglGetCurrentContext() == nullptr) return;
  const TPixelRect r = onSurface.Clipped(static_cast<int>(width_), static_cast<int>(height_));
  if (r.Empty() || snapshot.ScanLine(0) == nullptr) return;
  GdiFlush();  // GDI may still be drawing into the section's memory
  // DIB rows are padded to 4 bytes; the snapshot's pixels are B, G, R.
  DrawPixelRows(static_cast<int>(width_), static_cast<int>(height_), r.Left, r.Top, r.Right - r.Left,
                r.Bottom - r.Top,
                TPixelRows{snapshot.ScanLine(0), GL_BGR_EXT, snapshot.Width(), 4, r.Left + snapshotLeft_,
                           r.Top + snapshotTop_});
}

void TWinSurface::FillBlack(const TPixelRect& rect) {
  if (canvas_ == nullptr) return;
  if (WritesThroughGdi) {
    // One pen line a row: MoveTo and LineTo draw from Left up to, not
    // including, Right.
    canvas_->SetPenColor(RGB(0, 0, 0));
    for (int row = rect.Top; row < rect.Bottom; ++row) {
      canvas_->MoveTo(rect.Left, row);
      canvas_->LineTo(rect.Right, row);
    }
  }
  if (wglGetCurrentContext() == nullptr) return;
  const TPixelRect r = rect.Clipped(static_cast<int>(width_), static_cast<int>(height_));
  if (r.Empty()) return;
  FillBlackRows(static_cast<int>(width_), static_cast<int>(height_), r.Left, r.Top, r.Right - r.Left,
                r.Bottom - r.Top);
}

std::optional<TBmpImage> TWinSurface::ReadPicture(bool part) const {
  const auto width = static_cast<int>(width_), height = static_cast<int>(height_);
  if (width < 1 || height < 1 || wglGetCurrentContext() == nullptr) return std::nullopt;
  TBmpImage picture;
  picture.Width = width;
  picture.Height = height;
  picture.Bgr = ReadFrontBuffer(width, height);
  const TPixelRect kept = savedPart_.Clipped(width, height);
  if (!part || kept.Empty() || kept == TPixelRect{0, 0, width, height}) return picture;
  // The saved part alone: its rows cut out of the whole picture.
  TBmpImage cut;
  cut.Width = kept.Right - kept.Left;
  cut.Height = kept.Bottom - kept.Top;
  cut.Bgr.reserve(static_cast<std::size_t>(cut.Width) * cut.Height * 3);
  for (int y = kept.Top; y < kept.Bottom; ++y) {
    const auto row = picture.Bgr.begin() + (static_cast<std::ptrdiff_t>(y) * width + kept.Left) * 3;
    cut.Bgr.insert(cut.Bgr.end(), row, row + static_cast<std::ptrdiff_t>(cut.Width) * 3);
  }
  return cut;
}

void TWinSurface::SaveImage(const std::string& path) { WriteImage(path, ReadPicture(false)); }

void TWinSurface::WriteImage(const std::string& path, const std::optional<TBmpImage>& picture) {
  // The file's own folder is made only when the picture goes there, which
  // for the user's folder is only after the program's folder refused it.
  const auto slash = path.find_last_of("\\/");
  if (slash != std::string::npos && slash > 0) {
    const std::string folder = path.substr(0, slash);
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryA(folder.c_str(), nullptr);
  }
  const auto width = static_cast<int>(width_), height = static_cast<int>(height_);
  if (width < 1 || height < 1) throw ESaveError("No picture to save as \"" + path + "\"");
  bool written = false;
  if (picture) {
    written = WriteBmpFile(path, *picture);
  } else {
    if (canvas_ == nullptr) throw ESaveError("No window to save \"" + path + "\" from");
    try {
      classlib::TBitmap bitmap;
      bitmap.SetWidth(width);
      bitmap.SetHeight(height);
      const classlib::TRect whole{0, 0, width, height};
      bitmap.Canvas().CopyRect(whole, *canvas_, whole);
      bitmap.SaveToFile(path);
      written = true;
    } catch (const std::runtime_error&) {
    }
  }
  if (!written) throw ESaveError("Cannot create file \"" + path + "\"");
}

void TWinSurface::SavePicture() {
  // Read once: the program's folder usually refuses the file (an installed
  // saver's folder is not the user's to write), and a full-screen read is
  // the costly part.
  const std::optional<TBmpImage> picture = ReadPicture(true);
  ESaveError last("no folder to save the wallpaper picture in");
  for (const std::string& path : WallpaperPaths()) {
    try {
      WriteImage(path, picture);
    } catch (const ESaveError& error) {
      last = error;
      continue;
    }
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), 0);
    return;
  }
  throw last;
}

std::string ProgramFolder() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return ".";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::vector<std::string> TWinSurface::WallpaperPaths() {
  std::vector<std::string> paths{ProgramFolder() + "\\" + kWallpaperFile};
  char appData[MAX_PATH] = {};
  // No CSIDL_FLAG_CREATE and no folder of our own here: asking where the
  // picture may go writes nothing (SaveImage makes the folder when used).
  if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)))
    paths.push_back(std::string(appData) + "\\" + QUINDLE_PRODUCT + "\\" + kWallpaperFile);
  return paths;
}

}  // namespace quindle
