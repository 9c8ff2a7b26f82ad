#include "host/saver_form.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "classlib/application.h"
#include "classlib/dpi.h"
#include "host/render_context.h"
#include "scene/random.h"
#include "settings/config_record.h"
#include "settings/numbers.h"

namespace quindle {

TfrmMain* SaverForm = nullptr;

namespace {

constexpr unsigned kRenderInterval = 100;  // ms before the first structure, and between one and the next
constexpr std::int32_t kToleratedMouseMoves = 5;

// Sets a form's Busy while a build runs, and clears it however the build ends.
struct TBusyScope {
  explicit TBusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~TBusyScope() { busy_ = false; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  bool& busy_;
};

// The system's screen-saver-running flag, set for the object's life.
class TScreenSaverRunning {
 public:
  TScreenSaverRunning() { SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 1, nullptr, 0); }
  ~TScreenSaverRunning() { SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 0, nullptr, 0); }
  TScreenSaverRunning(const TScreenSaverRunning&) = delete;
  TScreenSaverRunning& operator=(const TScreenSaverRunning&) = delete;
};

// The cursor hidden for the object's life (one step of its display count).
class THiddenCursor {
 public:
  THiddenCursor() { ShowCursor(FALSE); }
  ~THiddenCursor() { ShowCursor(TRUE); }
  THiddenCursor(const THiddenCursor&) = delete;
  THiddenCursor& operator=(const THiddenCursor&) = delete;
};

// The covers over the other monitors, shown for the object's life.
class TCoversShown {
 public:
  explicit TCoversShown(TMonitorCovers& covers) : covers_(covers) { covers_.Update(); }
  ~TCoversShown() { covers_.Clear(); }
  TCoversShown(const TCoversShown&) = delete;
  TCoversShown& operator=(const TCoversShown&) = delete;

 private:
  TMonitorCovers& covers_;
};

// The other monitors' screens, shown for the object's life.
class TScreensShown {
 public:
  TScreensShown(TMonitorScreens& screens, const std::vector<TDisplayMonitor>& monitors) : screens_(screens) {
    screens_.Update(Secondaries(monitors), nullptr);
  }
  ~TScreensShown() { screens_.Clear(); }
  TScreensShown(const TScreensShown&) = delete;
  TScreensShown& operator=(const TScreensShown&) = delete;

 private:
  TMonitorScreens& screens_;
};

// How every lane's runs go: each finishes (save, hold, wipe), the next
// structure follows after the render interval, and the nodes drawn within
// one display frame share one flush (the growth's last node flushed at
// once). Where a flush puts the whole window on the screen (Mesa's software
// path, under Wine too) a flush per node cost about 0.5 ms of the
// processor for every node at 1920x1080, several times the drawing itself
// (bench/hosts/cost_bench.py, bench/windows/bare_wgl.cpp); no display shows
// more than one picture a frame, so nothing a user can see changes.
TLaneOptions SaverLaneOptions() {
  TLaneOptions options;
  options.Style = TRunStyle{true, true};
  options.Gap = kRenderInterval / 1000.0;
  return options;
}

// A rectangle's origin moved into another's coordinates: the rectangle as
// seen from origin.
TPixelRect Within(const RECT& r, POINT origin) {
  return {static_cast<int>(r.left - origin.x), static_cast<int>(r.top - origin.y), static_cast<int>(r.right - origin.x),
          static_cast<int>(r.bottom - origin.y)};
}

// The time of day: a new sequence for each saver window. $QUINDLE3D_SEED (a
// number, 0 to 2^64 - 1, as the Linux hosts take it) gives the same
// structures every time instead, so that a benchmark grows the very same
// ones on every host it compares.
std::uint64_t SaverSeed() {
  char fixed[32];
  const DWORD length = GetEnvironmentVariableA("QUINDLE3D_SEED", fixed, sizeof fixed);
  std::uint64_t seed = 0;
  if (length > 0 && length < sizeof fixed && ParseWhole(std::string_view(fixed, length), seed)) return seed;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);  // 100 ns steps
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// On battery, or in battery saver: the AC line off (not "unknown", 255),
// or the system's battery saver on. SystemStatusFlag, the structure's
// fourth byte (Reserved1 in these headers), is 1 while battery saver is
// on, from Windows 10; 0 before. No answer at all: mains.
bool SystemOnBattery() {
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return false;
  return status.ACLineStatus == 0 || status.Reserved1 == 1;
}

// GUID_POWER_SAVING_STATUS, as the system documents it: the battery saver
// switched on or off, to a window registered for it.
constexpr GUID PowerSavingStatus = {0xE00958C0, 0xC213, 0x4ACE, {0xAC, 0x77, 0xFE, 0xCC, 0xED, 0x2E, 0xEE, 0xA5}};

// The battery saver's notifications to the form's window, where the system
// offers them (Windows 10 and later; elsewhere, Wine's included, no handle
// and nothing to undo: the once-a-second reading still sees the flag).
class TPowerSavingNotification {
 public:
  explicit TPowerSavingNotification(HWND window)
      : handle_(RegisterPowerSettingNotification(window, &PowerSavingStatus, DEVICE_NOTIFY_WINDOW_HANDLE)) {}
  ~TPowerSavingNotification() {
    if (handle_) UnregisterPowerSettingNotification(handle_);
  }
  TPowerSavingNotification(const TPowerSavingNotification&) = delete;
  TPowerSavingNotification& operator=(const TPowerSavingNotification&) = delete;

 private:
  HPOWERNOTIFY handle_;
};

// The black covers up while it lives.
class TBlackShown {
 public:
  explicit TBlackShown(TMonitorCovers& covers) : covers_(covers) { covers_.Update(); }
  ~TBlackShown() { covers_.Clear(); }
  TBlackShown(const TBlackShown&) = delete;
  TBlackShown& operator=(const TBlackShown&) = delete;

 private:
  TMonitorCovers& covers_;
};

}  // namespace

// Members in the order FormCreate acquires them: destroyed last first.
struct TfrmMain::THeld {
  std::optional<TWindowRenderContext> context;
  std::optional<TScreenSaverRunning> running;
  std::optional<THiddenCursor> cursor;
  std::optional<TCoversShown> covers;
  std::optional<TScreensShown> screens;
  std::optional<TPowerSavingNotification> powerSaving;
};

void TfrmMain::RunBuild() {
  TLaneOptions options = SaverLaneOptions();
  TStepLane lane(Surface, growth_, settings_, options);
  lane.SetHost(Surface);
  TStepDriver driver(Platform);
  // The display-change handler, running in the driver's pumps, reaches the
  // lanes through these.
  struct TRunning {
    TfrmMain& form;
    ~TRunning() {
      form.driver_ = nullptr;
      form.lane_ = nullptr;
      form.Screens.DriverEnded();
    }
  } running{*this};
  driver_ = &driver;
  lane_ = &lane;
  driver.Add(lane);
  Screens.AddLanes(driver);
  driver.Run();
}

// The handlers are the form's own, which exist before any member does: the
// lambdas capture only the form.
TCoverInput TfrmMain::ForwardedInput() {
  return TCoverInput{
      [this](classlib::TForm& sender, classlib::TMouseButton button, int x, int y) {
        FormMouseDown(sender, button, x, y);
      },
      [this](classlib::TForm& sender, int x, int y) { FormMouseMove(sender, x, y); },
      [this](classlib::TMessage& message) { KeyDownMessage(message); },
      [this](classlib::TMessage& message) { SysKeyDownMessage(message); },
      [this] { Close(); },
  };
}

TfrmMain::TfrmMain(TGrowth& growth, std::function<void()> givenBack)
    : RenderTimer(Own(std::make_unique<classlib::TTimer>())),
      Platform([] { classlib::Application.ProcessMessages(); }),
      Covers(ForwardedInput()),
      Screens(ForwardedInput()),
      BlackCovers(ForwardedInput()),
      OnBattery(SystemOnBattery),
      growth_(growth),
      givenBack_(std::move(givenBack)) {
  Covers.Monitors = [this] {
    std::vector<RECT> rects;
    for (const TDisplayMonitor& monitor : Secondaries(Monitors())) rects.push_back(monitor.Bounds);
    return rects;
  };
  BlackCovers.Monitors = [this] {
    std::vector<RECT> rects;
    for (const TDisplayMonitor& monitor : Monitors()) rects.push_back(monitor.Bounds);
    return rects;
  };
  // A monitor screen the driver let go (its monitor gone) goes now.
  Platform.OnLaneRemoved = [this](TStepLane& lane) { Screens.LaneRemoved(lane); };
  BorderStyle = classlib::TBorderStyle::bsNone;
  Caption = "frmMain";
  // Over the whole screen nothing else is to be switched to: no taskbar
  // button (on a second monitor's taskbar it would show) and no Alt+Tab entry.
  ShowInTaskbar = false;
  OnCreate = [this](classlib::TForm& sender) { FormCreate(sender); };
  OnDestroy = [this](classlib::TForm& sender) { FormDestroy(sender); };
  OnClose = [this](classlib::TForm& sender, classlib::TCloseAction& action) { FormClose(sender, action); };
  OnMouseDown = [this](classlib::TForm& sender, classlib::TMouseButton button, int x, int y) {
    FormMouseDown(sender, button, x, y);
  };
  OnMouseMove = [this](classlib::TForm& sender, int x, int y) { FormMouseMove(sender, x, y); };
  OnMessage(WM_KEYDOWN, [this](classlib::TMessage& message) { KeyDownMessage(message); });
  OnMessage(WM_SYSKEYDOWN, [this](classlib::TMessage& message) { SysKeyDownMessage(message); });
  OnMessage(WM_ERASEBKGND, [this](classlib::TMessage& message) { EraseBackgroundMessage(message); });
  OnMessage(WM_DISPLAYCHANGE, [this](classlib::TMessage& message) { DisplayChangeMessage(message); });
  OnMessage(WM_POWERBROADCAST, [this](classlib::TMessage& message) { PowerBroadcastMessage(message); });
  RenderTimer.SetInterval(kRenderInterval);
  RenderTimer.OnTimer = [this](classlib::TTimer& sender) { RenderTimerTimer(sender); };
}

// FormDestroy reads this form's members: fire it while they exist.
TfrmMain::~TfrmMain() { DoDestroy(); }

RECT TfrmMain::FormBounds(const std::vector<TDisplayMonitor>& monitors) const {
  return way_ == TMonitorsWay::Across ? BoundingRect(monitors) : PrimaryBounds(monitors);
}

void TfrmMain::TakeDesktopSnapshot(const std::vector<TDisplayMonitor>& monitors) {
  // The primary alone where only the primary shows it; else the whole
  // virtual screen, which the monitor screens and the form across them
  // show their parts of.
  const RECT r = way_ == TMonitorsWay::PrimaryOnly ? PrimaryBounds(monitors) : BoundingRect(monitors);
  const int width = r.right - r.left, height = r.bottom - r.top;
  snapshotOrigin_ = POINT{r.left, r.top};
  DesktopSnapshot.SetWidth(width);
  DesktopSnapshot.SetHeight(height);
  const HDC picture = DesktopSnapshot.Canvas().Handle();
  HDC screen = GetDC(nullptr);
  BitBlt(picture, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  // What lies between the monitors is no desktop: black, like the parts of
  // the form no monitor shows.
  if (way_ != TMonitorsWay::PrimaryOnly) {
    HRGN gaps = CreateRectRgn(0, 0, width, height);
    for (const TDisplayMonitor& monitor : monitors) {
      const RECT m = monitor.Bounds;
      HRGN shown = CreateRectRgn(m.left - r.left, m.top - r.top, m.right - r.left, m.bottom - r.top);
      CombineRgn(gaps, gaps, shown, RGN_DIFF);
      DeleteObject(shown);
    }
    FillRgn(picture, gaps, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DeleteObject(gaps);
  }
  GdiFlush();
}

void TfrmMain::FormCreate(classlib::TForm&) {
  MouseMoveAllowance = kToleratedMouseMoves;
  settings_ = Bounded(Config);
  way_ = MonitorsWay;
  monitors_ = Monitors();
  battery_.emplace(OnBatteryChoice, OnBattery, 1.0);
  Platform.FollowPower(&*battery_, [this] { StayBlack(); });

  const RECT bounds = FormBounds(monitors_);
  const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  Surface.Attach(&Canvas(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  // The window is not visible yet: the snapshot is the desktop as it was.
  if (!settings_.ClearScreen) TakeDesktopSnapshot(monitors_);
  Surface.SetDesktopSnapshot(settings_.ClearScreen ? nullptr : &DesktopSnapshot, bounds.left - snapshotOrigin_.x,
                             bounds.top - snapshotOrigin_.y);
  // Across all the wallpaper is the primary's part of the picture.
  if (way_ == TMonitorsWay::Across) Surface.SetSavedPart(Within(PrimaryBounds(monitors_), POINT{bounds.left, bounds.top}));

  SetBounds(bounds.left, bounds.top, width, height);
  RandomSeed(SaverSeed());
  held_ = std::make_unique<THeld>();
  held_->context.emplace(Handle());
  // For the driver to make current again after another window's steps.
  Surface.SetContext(held_->context->Dc(), held_->context->Context());
  held_->running.emplace();
  held_->cursor.emplace();
  // Mouse moves are measured from where the cursor stands now.
  GetCursorPos(&lastMouse_);
  if (OnBatteryChoice != TOnBattery::Usual) held_->powerSaving.emplace(Handle());
  // Last, over the other monitors: the snapshot above was taken before
  // them, and a window appearing under the cursor is no mouse movement.
  switch (way_) {
    case TMonitorsWay::PrimaryOnly:
      held_->covers.emplace(Covers);
      break;
    case TMonitorsWay::Each: {
      // The other monitors' runs keep the wallpaper alone: it is the
      // primary's picture.
      TSceneSettings others = settings_;
      others.SaveWallpaper = false;
      Screens.Configure(others, SaverLaneOptions(),
                        TDesktopImage{settings_.ClearScreen ? nullptr : &DesktopSnapshot, snapshotOrigin_});
      held_->screens.emplace(Screens, monitors_);
      Surface.MakeCurrent();
      break;
    }
    case TMonitorsWay::Across:
      break;
  }
}

// Gives back what FormCreate acquired, last first, each once, also when
// FormCreate failed part of the way.
void TfrmMain::FormDestroy(classlib::TForm&) {
  BlackCovers.Clear();
  held_.reset();
  Platform.FollowPower(nullptr, nullptr);
  Surface.SetContext(nullptr, nullptr);
  Surface.SetDesktopSnapshot(nullptr);
  Surface.Attach(nullptr, 0, 0);
  if (givenBack_) {
    const std::function<void()> givenBack = std::move(givenBack_);
    givenBack_ = nullptr;
    givenBack();
  }
}

void TfrmMain::FormClose(classlib::TForm&, classlib::TCloseAction& action) {
  if (Busy) {
    // Asked to close from outside while a build draws (the taskbar's "Close
    // window", Task Manager's "End task", another program): that is a stop
    // request. The render timer closes the form once the build has returned
    // after its current node; closing now would free the form, or end the
    // program, under the build's feet.
    Platform.RequestStop();
    action = classlib::TCloseAction::caNone;
    return;
  }
  action = classlib::TCloseAction::caFree;
  if (SaverForm == this) SaverForm = nullptr;
  // A closed form builds no more, whatever ticks are still on their way
  // before its release is handled.
  RenderTimer.SetEnabled(false);
  if (OnClosed) {
    const std::function<void()> closed = std::move(OnClosed);
    OnClosed = nullptr;
    closed();
  }
}

void TfrmMain::FormMouseDown(classlib::TForm&, classlib::TMouseButton, int, int) { Platform.RequestStop(); }

// sender: this form or one of its covers; the allowance and the last place
// are shared, so moves count together wherever the cursor is.
void TfrmMain::FormMouseMove(classlib::TForm& sender, int x, int y) {
  if (settings_.IgnoreMouse) return;
  POINT at{x, y};
  ClientToScreen(sender.Handle(), &at);
  if (at.x == lastMouse_.x && at.y == lastMouse_.y) return;  // not a movement
  lastMouse_ = at;
  if (MouseMoveAllowance > 0) {
    --MouseMoveAllowance;
    return;
  }
  Platform.RequestStop();
}

// Any key stops; the message goes no further, so Alt+F4 and F10 do not reach
// the system's default handling.
void TfrmMain::KeyDownMessage(classlib::TMessage& message) {
  Platform.RequestStop();
  message.Result = 0;
}

void TfrmMain::SysKeyDownMessage(classlib::TMessage& message) {
  Platform.RequestStop();
  message.Result = 0;
}

// The background is never erased: nothing paints over the picture.
void TfrmMain::EraseBackgroundMessage(classlib::TMessage& message) { message.Result = 0; }

void TfrmMain::Follow(const RECT& bounds, const std::vector<TDisplayMonitor>& monitors) {
  const auto width = static_cast<std::uint32_t>(bounds.right - bounds.left),
             height = static_cast<std::uint32_t>(bounds.bottom - bounds.top);
  RECT now{};
  GetWindowRect(Handle(), &now);
  const bool layoutChanged = way_ == TMonitorsWay::Across && !SameLayout(monitors, monitors_);
  if (SameRect(now, bounds) && !layoutChanged) return;
  SetBounds(bounds.left, bounds.top, static_cast<int>(width), static_cast<int>(height));
  Surface.Resize(width, height);
  Surface.SetDesktopSnapshot(Surface.HasDesktop() ? &DesktopSnapshot : nullptr, bounds.left - snapshotOrigin_.x,
                             bounds.top - snapshotOrigin_.y);
  if (way_ == TMonitorsWay::Across) Surface.SetSavedPart(Within(PrimaryBounds(monitors), POINT{bounds.left, bounds.top}));
  if (lane_ != nullptr) lane_->RequestRestart();
}

// A monitor added or taken away, moved or of another size: the form goes
// over the primary (or the virtual screen) as it is now, its run restarted
// when its rectangle changed (across all: when any monitor changed), and
// the windows over the other monitors follow them. Only between FormCreate
// and FormDestroy: a window made before or after would outlive the saver.
void TfrmMain::DisplayChangeMessage(classlib::TMessage& message) {
  message.Result = 0;
  if (!held_) return;
  const std::vector<TDisplayMonitor> monitors = Monitors();
  Follow(FormBounds(monitors), monitors);
  if (held_->covers) Covers.Update();
  if (held_->screens) Screens.Update(Secondaries(monitors), driver_);
  monitors_ = monitors;
}

void TfrmMain::PowerBroadcastMessage(classlib::TMessage& message) {
  // PBT_APMPOWERSTATUSCHANGE, PBT_POWERSETTINGCHANGE (the battery saver)
  // and the rest alike: the next step reads the state again.
  if (battery_) battery_->Changed();
  message.Result = TRUE;
}

void TfrmMain::StayBlack() {
  if (!battery_) return;
  {
    TBlackShown black(BlackCovers);
    GdiFlush();
    // Messages as they come (input ends it at once), and a look at the
    // power every tenth of a second: nothing drawn, next to no processor.
    while (!Platform.StopRequested()) {
      Platform.Pump();
      if (Platform.StopRequested() || battery_->At(Platform.Now()) != TOnBattery::Black) break;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
  }
  if (Platform.StopRequested()) return;
  // The power back: a new structure on every monitor.
  if (lane_) lane_->RequestRestart();
  if (held_ && held_->screens) Screens.RestartRuns();
}

void TfrmMain::RenderTimerTimer(classlib::TTimer&) {
  if (Busy) return;  // a tick delivered by the running build's own pumping
  {
    TBusyScope busy(Busy);
    try {
      // One structure after another until a stop; a picture that cannot be
      // saved as the wallpaper ends its own run without hold or wipe.
      Build();
    } catch (...) {
      // Anything else that escapes a build (no memory, a failing system
      // call): the saver stops and closes as after input, giving the cursor
      // and the screen-saver-running flag back; nothing may leave through
      // the window procedure.
      Platform.RequestStop();
    }
  }
  // Closed only here, after the build has returned: the render context is
  // never released while a build draws.
  if (Platform.StopRequested()) Close();
}

void RunFullScreenSaver(TGrowth& growth, HWND foreground, std::function<void()> givenBack) {
  classlib::Application.Initialize();
  try {
    // The saver, its snapshot and its covers in physical pixels on every
    // monitor, whatever the scale of each (the windows keep that awareness
    // for their whole life, their handlers included).
    classlib::TPhysicalPixelsScope physical;
    classlib::Application.CreateForm(SaverForm, growth, std::move(givenBack));
  } catch (...) {
    // No saver window could be made: end quietly, undoing what its
    // creation did.
    classlib::TForm::Free(SaverForm);
    SaverForm = nullptr;
    return;
  }
  classlib::Application.Run();
  if (foreground != nullptr) SetForegroundWindow(foreground);
}

bool RunSaverWindow(TGrowth& growth, TfrmMain* form) {
  if (form == nullptr) form = new TfrmMain(growth);
  SaverForm = form;
  bool closed = false;
  form->OnClosed = [&closed] { closed = true; };
  try {
    // As in the full-screen mode: physical pixels on every monitor, also
    // when the setup dialog itself is scaled.
    classlib::TPhysicalPixelsScope physical;
    form->Create();
    form->Show();
  } catch (...) {
    // A window that could not be made is no saver window: nothing may be
    // left pointing at it, and what its creation did is undone.
    SaverForm = nullptr;
    form->OnClosed = nullptr;
    classlib::TForm::Free(form);
    return false;
  }
  // The form tells when it has closed (the processing then frees it).
  // Between empty pumps the loop sleeps until a message arrives (the render
  // timer keeps them coming) instead of spinning a core.
  while (!closed) {
    classlib::Application.ProcessMessages();
    if (!closed) WaitMessage();
  }
  return true;
}

}  // namespace quindle
