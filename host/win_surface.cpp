#include "host/win_surface.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>

#include "classlib/application.h"
#include "host/saver_form.h"
#include "scene/gl.h"
#include "scene/pixels.h"
#include "version.h"

namespace quindle {

namespace {

constexpr const char* kWallpaperFile = "quindle3d.bmp";

}  // namespace

void TWinSurface::Attach(classlib::TCanvas* canvas, std::uint32_t width, std::uint32_t height) {
  canvas_ = canvas;
  width_ = width;
  height_ = height;
}

void TWinSurface::SetSaverForm(TfrmMain* form, classlib::TBitmap* desktopSnapshot) {
  saverForm_ = form;
  snapshot_ = desktopSnapshot;
}

void TWinSurface::PumpMessages() {
  if (saverForm_ != nullptr) {
    classlib::Application.ProcessMessages();
    return;
  }
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void TWinSurface::Sleep(unsigned milliseconds) { ::Sleep(milliseconds); }

void TWinSurface::CopyFromSnapshot(int left, int top, int right, int bottom) {
  if (canvas_ == nullptr || snapshot_ == nullptr) return;
  const classlib::TRect rect{left, top, right, bottom};
  canvas_->CopyRect(rect, snapshot_->Canvas(), rect);
  // OpenGL keeps its own copy of the window's picture and puts the whole of
  // it on the window at every flush (Mesa's software renderer under Wine
  // does so, and a driver may): pixels that only GDI put on the window are
  // painted over by the next glFlush. Drawing the same pixels with
  // glDrawPixels makes them part of OpenGL's picture too. No flush here:
  // GDI has already shown them.
  if (wglGetCurrentContext() == nullptr) return;
  const classlib::TBitmap& snapshot = *snapshot_;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min({right, snapshot.Width(), static_cast<int>(width_)});
  bottom = std::min({bottom, snapshot.Height(), static_cast<int>(height_)});
  if (left >= right || top >= bottom || snapshot.ScanLine(0) == nullptr) return;
  GdiFlush();
  // DIB rows are padded to 4 bytes; the snapshot's pixels are B, G, R.
  DrawPixelRows(static_cast<int>(width_), static_cast<int>(height_), left, top, right - left, bottom - top,
                PixelRows{snapshot.ScanLine(0), GL_BGR_EXT, snapshot.Width(), 4, left, top});
}

void TWinSurface::DrawBlackLine(int x0, int x1, int y) {
  if (canvas_ == nullptr) return;
  canvas_->SetPenColor(RGB(0, 0, 0));
  canvas_->MoveTo(x0, y);
  canvas_->LineTo(x1, y);
}

void TWinSurface::SaveImage(const std::string& path) {
  if (saverForm_ == nullptr) throw ESaveError("No saver window to save \"" + path + "\" from");
  // The file's own folder is made only when the picture goes there, which
  // for the user's folder is only after the program's folder refused it.
  const auto slash = path.find_last_of("\\/");
  if (slash != std::string::npos && slash > 0) {
    const std::string folder = path.substr(0, slash);
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryA(folder.c_str(), nullptr);
  }
  saverForm_->SaveImage(path);
}

void TWinSurface::SetWallpaper(const std::string& path) {
  SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), 0);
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
