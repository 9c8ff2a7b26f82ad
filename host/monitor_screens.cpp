#include "host/monitor_screens.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "host/render_context.h"
#include "scene/growth.h"

namespace quindle {

// One monitor's screen: a monitor window with a render context on its own
// device context (the form class's CS_OWNDC one, the canvas's too), the
// surface on both, the node store its runs grow into and their lane.
class TMonitorScreens::TScreen : public TMonitorWindow {
 public:
  TScreen(const TCoverInput& input, const TDisplayMonitor& monitor, const TSceneSettings& settings,
          const TLaneOptions& options, const TDesktopImage& desktop)
      : TMonitorWindow(input, monitor.Bounds, ScreenCaption),
        Device(monitor.Device),
        desktop_(desktop),
        lane_(surface_, growth_, settings, options) {
    lane_.SetHost(surface_);
    // Never erased: every run draws its whole backdrop first.
    OnMessage(WM_ERASEBKGND, [](classlib::TMessage& message) { message.Result = 0; });
  }

  // The context goes before the window (the form's destructor destroys
  // it); deleting it when it is current leaves none current.
  ~TScreen() override {
    DoDestroy();
    surface_.SetContext(nullptr, nullptr);
    surface_.Attach(nullptr, 0, 0);
    context_.reset();
  }

  // The window, its context (current afterwards) and the surface on them,
  // shown without activation.
  void Realise() {
    Create();
    context_.emplace(Handle());
    const RECT& r = Bounds();
    surface_.Attach(&Canvas(), static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top));
    surface_.SetContext(context_->Dc(), context_->Context());
    PlaceDesktop();
    ShowQuietly();
  }

  // The monitor has another rectangle: the window follows at once, the
  // surface at the lane's next run, which starts now.
  void Follow(const RECT& bounds) {
    MoveTo(bounds);
    surface_.Resize(static_cast<std::uint32_t>(bounds.right - bounds.left),
                    static_cast<std::uint32_t>(bounds.bottom - bounds.top));
    PlaceDesktop();
    lane_.RequestRestart();
  }

  TStepLane& Lane() { return lane_; }

  const std::string Device;

 private:
  // The monitor's rectangle of the desktop image.
  void PlaceDesktop() {
    surface_.SetDesktopSnapshot(desktop_.Picture, Bounds().left - desktop_.Origin.x, Bounds().top - desktop_.Origin.y);
  }

  const TDesktopImage desktop_;
  TWinSurface surface_;
  TGrowth growth_;
  TStepLane lane_;
  std::optional<TWindowRenderContext> context_;
};

void TMonitorScreens::TFree::operator()(TScreen* screen) const { classlib::TForm::Free(screen); }

TMonitorScreens::TMonitorScreens(TCoverInput input) : input_(std::move(input)) {}

TMonitorScreens::~TMonitorScreens() { Clear(); }

void TMonitorScreens::Configure(const TSceneSettings& settings, const TLaneOptions& options,
                                const TDesktopImage& desktop) {
  settings_ = settings;
  options_ = options;
  desktop_ = desktop;
}

TMonitorScreens::TScreenPtr TMonitorScreens::MakeScreen(const TDisplayMonitor& monitor) {
  TScreenPtr screen(new TScreen(input_, monitor, settings_, options_, desktop_));
  screen->Realise();
  return screen;
}

void TMonitorScreens::Update(const std::vector<TDisplayMonitor>& monitors, TStepDriver* driver) {
  std::vector<TScreenPtr> kept(monitors.size());
  // Monitors as they were keep their screens as they are.
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto same = std::find_if(screens_.begin(), screens_.end(), [&](const TScreenPtr& screen) {
      return screen && SameRect(screen->Bounds(), monitors[i].Bounds);
    });
    if (same != screens_.end()) kept[i] = std::move(*same);
  }
  // A monitor of the same name elsewhere or of another size: its screen
  // follows it; any other monitor gets a screen of its own.
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (kept[i]) continue;
    const auto moved = std::find_if(screens_.begin(), screens_.end(), [&](const TScreenPtr& screen) {
      return screen && !monitors[i].Device.empty() && screen->Device == monitors[i].Device;
    });
    if (moved != screens_.end()) {
      kept[i] = std::move(*moved);
      kept[i]->Follow(monitors[i].Bounds);
      continue;
    }
    kept[i] = MakeScreen(monitors[i]);
    if (driver != nullptr) driver->Add(kept[i]->Lane());
  }
  // What is left has no monitor any more.
  for (TScreenPtr& gone : screens_) {
    if (!gone) continue;
    if (driver == nullptr) {
      gone.reset();
      continue;
    }
    ShowWindow(gone->Handle(), SW_HIDE);
    TStepLane& lane = gone->Lane();
    leaving_.push_back(std::move(gone));
    driver->Remove(lane);  // may let it go at once (LaneRemoved)
  }
  screens_ = std::move(kept);
}

void TMonitorScreens::AddLanes(TStepDriver& driver) {
  for (const TScreenPtr& screen : screens_) driver.Add(screen->Lane());
}

void TMonitorScreens::RestartRuns() {
  for (const TScreenPtr& screen : screens_) screen->Lane().RequestRestart();
}

void TMonitorScreens::LaneRemoved(TStepLane& lane) {
  const auto gone = std::find_if(leaving_.begin(), leaving_.end(),
                                 [&](const TScreenPtr& screen) { return &screen->Lane() == &lane; });
  if (gone != leaving_.end()) leaving_.erase(gone);
}

void TMonitorScreens::DriverEnded() { leaving_.clear(); }

void TMonitorScreens::Clear() {
  leaving_.clear();
  screens_.clear();
}

std::vector<HWND> TMonitorScreens::Windows() const {
  std::vector<HWND> windows;
  for (const TScreenPtr& screen : screens_) windows.push_back(screen->Handle());
  return windows;
}

std::vector<const TStepLane*> TMonitorScreens::Lanes() const {
  std::vector<const TStepLane*> lanes;
  for (const TScreenPtr& screen : screens_) lanes.push_back(&screen->Lane());
  return lanes;
}

}  // namespace quindle
