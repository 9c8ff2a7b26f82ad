// The other monitors' own structures in the "Each its own structure" way:
// one full-screen window over each monitor but the primary, each with a
// render context of its own, a surface on it, a node store of its own and
// the step-driver lane its runs take. The saver form's driver steps them
// in turn with the form's own lane, all on the form's thread.
//
// The saver form owns them (TfrmMain::Screens), as it owns the covers of
// the "Primary only" way: made once its own set-up is done, made to follow
// the monitors on WM_DISPLAYCHANGE, destroyed with the form. A screen holds
// no state of the saver's: its input goes to the handlers the form hands
// over (TCoverInput), so that the stop request, the mouse-move allowance and
// IgnoreMouse count for every monitor at once.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "classlib/graphics.h"
#include "host/display_monitors.h"
#include "host/monitor_covers.h"
#include "host/win_surface.h"
#include "scene/scene_settings.h"
#include "scene/step_driver.h"

namespace quindle {

// The caption of every monitor screen (no visible caption; it names them
// for the tools that look for them).
inline constexpr const char* ScreenCaption = "frmMonitor";

// The desktop image the screens show their parts of (Clear Screen off): a
// picture of the virtual screen, and the virtual-screen point of its
// top-left pixel. A null picture: black backdrops.
struct TDesktopImage {
  classlib::TBitmap* Picture = nullptr;
  POINT Origin{};
};

class TMonitorScreens {
 public:
  explicit TMonitorScreens(TCoverInput input);
  ~TMonitorScreens();
  TMonitorScreens(const TMonitorScreens&) = delete;
  TMonitorScreens& operator=(const TMonitorScreens&) = delete;

  // What each screen's runs use: the settings, how its lane's runs go and
  // the desktop image. Set before the first Update; the image outlives the
  // screens.
  void Configure(const TSceneSettings& settings, const TLaneOptions& options, const TDesktopImage& desktop);

  // Follows monitors (every monitor but the primary): a screen whose
  // monitor is there with the same rectangle stays as it is; a monitor
  // that changed its rectangle (the same device) has its screen moved over
  // it and its run restarted at the new size; a new monitor gets a screen,
  // its lane added to driver; a screen whose monitor is gone is hidden and
  // its lane taken out of driver, the screen destroyed once the driver has
  // let it go (LaneRemoved). driver: the running step driver, or null when
  // none runs (then a screen that is gone is destroyed at once).
  void Update(const std::vector<TDisplayMonitor>& monitors, TStepDriver* driver);

  // Every screen's lane, for a driver that starts.
  void AddLanes(TStepDriver& driver);
  // Every screen's run ends after its current step and the next starts (the
  // power back after Black screen).
  void RestartRuns();
  // The driver has let a lane go: the screen it belongs to, when its
  // monitor is gone, is destroyed.
  void LaneRemoved(TStepLane& lane);
  // The driver has ended: the screens still waiting for it to let them go
  // are destroyed.
  void DriverEnded();

  // Destroys every screen; no driver may hold their lanes.
  void Clear();

  // The screens' windows and lanes, in the order of the monitors at the last
  // Update.
  std::vector<HWND> Windows() const;
  std::vector<const TStepLane*> Lanes() const;

 private:
  class TScreen;
  struct TFree {
    void operator()(TScreen* screen) const;
  };
  using TScreenPtr = std::unique_ptr<TScreen, TFree>;
  TScreenPtr MakeScreen(const TDisplayMonitor& monitor);

  TCoverInput input_;
  TSceneSettings settings_{};
  TLaneOptions options_;
  TDesktopImage desktop_;
  std::vector<TScreenPtr> screens_;
  std::vector<TScreenPtr> leaving_;  // taken out of the driver, not yet let go
};

}  // namespace quindle
