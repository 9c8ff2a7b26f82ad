// Test support: the offscreen platform with a window's services recorded
// rather than performed, into the offscreen surface's Trace: every pump (and
// a hook where a test plays the window's handlers: a stop, a restart),
// every sleep in milliseconds (the clock moves by it, nothing is slept), the
// saved picture and the wallpaper made of it.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "offscreen/offscreen.h"
#include "scene/step_driver.h"

namespace quindle {

class TRecordingPlatform : public TOffscreenPlatform {
 public:
  using Call = TOffscreenSurface::Call;

  explicit TRecordingPlatform(TOffscreenSurface& surface) : surface_(surface) {}

  std::vector<std::string> Paths;       // SavePicture writes the first
  std::vector<std::string> Wallpapers;  // every path SavePicture made the wallpaper
  std::function<void()> OnPump;         // called on every Pump()

  // A window handler's restart of the run under way (the preview's repaint,
  // a new size): it ends after its current step and the next one starts.
  void RestartRun() {
    if (lane_ != nullptr) lane_->RequestRestart();
  }

  void SleepUntil(double at) override {
    const double ms = (at - clock_) * 1000;
    surface_.Trace.push_back({Call::Sleep, static_cast<int>(std::lround(ms))});
    TOffscreenPlatform::SleepUntil(at);
  }
  void Pump() override {
    surface_.Trace.push_back({Call::Pump, 0});
    if (OnPump) OnPump();
  }
  // SaveImage at the first of Paths (ESaveError when there is none), then
  // that path is the wallpaper.
  void SavePicture(TStepLane&) override {
    if (Paths.empty()) throw ESaveError("no path to save the picture at");
    surface_.SaveImage(Paths.front());
    surface_.Trace.push_back({Call::Wallpaper, 0});
    Wallpapers.push_back(Paths.front());
  }
  void RunStarting(TStepLane& lane) override { lane_ = &lane; }
  void LaneRemoved(TStepLane& lane) override {
    if (lane_ == &lane) lane_ = nullptr;
  }

 private:
  TOffscreenSurface& surface_;
  TStepLane* lane_ = nullptr;
};

}  // namespace quindle
