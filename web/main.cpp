// The browser page's host: the portable core (settings, random source,
// growth, the build's steps and the one step driver) in a WebAssembly
// module, driven from the page's animation frames (web/app.js). The page's
// platform part (TPagePlatform) keeps the clock (performance.now), never
// sleeps (the page waits between calls, on an animation frame while
// something is drawn and on a timer through the hold), has no events to
// pump and no stop to ask for, and offers the finished picture as a PNG
// download; its surface (TCanvasSurface) is the canvas's WebGL 2 drawing
// buffer, which keeps its pixels between frames, on black: a browser has
// no desktop picture. Where the browser draws WebGL in software the
// surface shows at most a few frames a second (TCanvasSurface::SetShowRate).
//
// The functions the page calls are the extern "C" ones at the end; a string
// one of them returns stays valid until the next call of any of them.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/build_cycle.h"
#include "scene/gl.h"
#include "scene/growth.h"
#include "scene/pixels.h"
#include "scene/random.h"
#include "scene/scene_settings.h"
#include "scene/step_driver.h"
#include "settings/config_record.h"
#include "settings/setting_options.h"
#include "web/page_settings.h"

namespace quindle {
namespace {

class TCanvasSurface : public TBuildSurface {
 public:
  void Present(const TDamage& changed) override {
    unshown_ = true;
    TBuildSurface::Present(changed);
  }
  // Frames shown: a browser shows a WebGL canvas again after every task
  // that drew on it, and on a software renderer each showing costs about
  // 20 ms of CPU at 1280x800 whatever was drawn (a frame of nothing at 60
  // a second took 1.2 cores). There the page holds what it draws
  // (q3dglHoldDrawing) and shows it at most SetShowRate's frames a second; the
  // steps keep their times, only fewer frames are shown. The last step
  // before a phase begins or a run ends is always shown first (ShowHeld).
  // A rate of 0: every frame that drew is shown (a GPU's browser).
  void SetShowRate(double framesPerSecond) {
    showEvery_ = framesPerSecond > 0 ? 1.0 / framesPerSecond : 0;
    q3dglHoldDrawing(showEvery_ > 0);
  }
  // At the end of a frame's work, now in seconds: shows what it drew when
  // the last showing is long enough ago.
  void ShowIfDue(double now) {
    // A frame early by a few milliseconds (the animation frames' times
    // vary) still counts: at 60 frames a second and 20 shown, every third.
    constexpr double Early = 0.005;
    if (unshown_ && now - lastShown_ >= showEvery_ - Early) Show(now);
  }
  // Whatever is drawn and not yet shown, now.
  void ShowHeld() {
    if (unshown_) Show(emscripten_get_now() / 1000.0);
  }
  // The canvas drawn on outside the steps (q3d_clear): shown by the browser.
  void Shown() { ++shown_; }
  long long ShownCount() const { return shown_; }

  std::uint32_t Width() const override { return width_; }
  std::uint32_t Height() const override { return height_; }

  // The desktop is black here: with ClearScreen off the wipe "restores" it.
  void CopyFromSnapshot(const TPixelRect& rect) override { FillBlack(rect); }

  void FillBlack(const TPixelRect& rect) override {
    const TPixelRect r = rect.Clipped(static_cast<int>(width_), static_cast<int>(height_));
    if (r.Empty()) return;
    FillBlackRows(static_cast<int>(width_), static_cast<int>(height_), r.Left, r.Top, r.Right - r.Left,
                  r.Bottom - r.Top);
  }

  // The size of the canvas's drawing buffer in device pixels, taken at the
  // start of a run (a run keeps its size).
  void TakeSize(std::uint32_t width, std::uint32_t height) {
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : 1;
  }

 private:
  void Show(double now) {
    // The fence sends what is held (q3dglMarkFrame releases first).
    q3dglMarkFrame();
    unshown_ = false;
    lastShown_ = now;
    ++shown_;
  }

  std::uint32_t width_ = 1, height_ = 1;
  bool unshown_ = false;                  // drawn since it was last shown
  double showEvery_ = 0;                  // seconds between showings, at least; 0 every frame
  double lastShown_ = -1e9;               // seconds (emscripten_get_now) it was last shown
  long long shown_ = 0;                   // frames shown since the page began
};

// What the page shows of the driver's work, for its status line and tests.
struct TPageStatus {
  long long RunsEnded = 0;
  int LastNodes = 0;         // the node count of the last run that ended
  const char* LastEnd = "";  // how it ended
  long long Saved = 0;       // pictures offered
  // What the driver told, oldest first, at most JournalSize entries: "1
  // start", "1 holding", "1 wiping", "1 finished 48" (the run, then what
  // began or how it ended and with how many nodes).
  // Each entry with the clock's milliseconds (performance.now) when it was
  // told, and how many frames the canvas had shown by then
  // (TCanvasSurface::ShownCount).
  static constexpr std::size_t JournalSize = 64;
  struct TEntry {
    std::string What;
    double At;
    long long Shown;
  };
  std::vector<TEntry> Journal;

  void Note(std::string entry, long long shown) {
    if (Journal.size() == JournalSize) Journal.erase(Journal.begin());
    Journal.push_back({std::move(entry), emscripten_get_now(), shown});
  }
};

class TPagePlatform : public TStepPlatform {
 public:
  explicit TPagePlatform(TPageStatus& status) : status_(status) {}

  // Seconds: performance.now, or the turn a frame's work has reached when
  // that is later (SkipTo).
  double Now() override {
    const double now = emscripten_get_now() / 1000.0;
    return now > ahead_ ? now : ahead_;
  }
  // The page does the waiting between calls: RunDue never sleeps.
  void SleepUntil(double) override {}

  // Within one animation frame the clock may run ahead to a turn due
  // before the frame's work ends: whatever the frame draws is shown at
  // once when it ends, so turns a millisecond apart (the wipe's rows) drawn
  // in one frame look the same as if they had been waited for, and the
  // frame spends no time spinning. Never more than the frame's budget ahead
  // of performance.now, and never backwards.
  void SkipTo(double seconds) {
    if (seconds > ahead_) ahead_ = seconds;
  }
  void Pump() override {}
  bool StopRequested() override { return false; }

  void SavePicture(TStepLane& lane) override {
    if (TCanvasSurface* surface = lane.Host<TCanvasSurface>()) surface->ShowHeld();
    ++status_.Saved;
    // The drawing buffer holds the finished picture now; the page makes a
    // PNG of it (the canvas keeps it, so reading it later is the same).
    emscripten_run_script("Module.offerPicture && Module.offerPicture()");
  }

  void RunStarting(TStepLane& lane) override {
    if (TCanvasSurface* surface = lane.Host<TCanvasSurface>()) surface->TakeSize(width, height);
    status_.Note(std::to_string(lane.RunsStarted() + 1) + " start", Shown(lane));
  }

  // Slower: the waits of the steps a frame took, seconds (its rest counts them).
  void StepShown(TStepLane&, const TBuildStep& step) override { waited += step.WaitMs / 1000.0; }

  void PhaseBegun(TStepLane& lane, TRunPhase phase) override {
    // What came before is presented, held or not; the journal's time is
    // when it is drawn, the GPU's work included (the canvas shows it at
    // the next frame).
    if (TCanvasSurface* surface = lane.Host<TCanvasSurface>()) surface->ShowHeld();
    glFinish();
    status_.Note(std::to_string(lane.RunsStarted()) + " " + PhaseName(phase), Shown(lane));
  }

  void RunEnded(TStepLane& lane, TRunEndReason reason) override {
    // The wipe's last rows are shown before the next run begins.
    if (TCanvasSurface* surface = lane.Host<TCanvasSurface>()) surface->ShowHeld();
    ++status_.RunsEnded;
    status_.LastNodes = lane.Growth().NodeCount();
    status_.LastEnd = RunEndName(reason);
    status_.Note(std::to_string(lane.RunsStarted()) + " " + RunEndName(reason) + " " +
                 std::to_string(status_.LastNodes), Shown(lane));
  }

  std::uint32_t width = 1, height = 1;  // the canvas's size, for the next run
  double waited = 0;  // seconds of step waits in the current frame (q3d_frame sets it to 0)

 private:
  static long long Shown(TStepLane& lane) {
    const TCanvasSurface* surface = lane.Host<TCanvasSurface>();
    return surface ? surface->ShownCount() : 0;
  }

  TPageStatus& status_;
  double ahead_ = 0;  // seconds: the latest turn SkipTo reached
};

// The page: its settings and seed (the one owner of both), the node store,
// the surface, and the driver with its one lane, made again for every
// change of settings.
struct TPage {
  TSceneSettings settings = Bounded(DefaultConfiguration());
  std::optional<std::uint64_t> seed;
  TGrowth growth;
  TCanvasSurface surface;
  TPageStatus status;
  TPagePlatform platform{status};
  std::unique_ptr<TStepDriver> driver;
  std::unique_ptr<TStepLane> lane;
  std::string text;  // the last string handed to the page
  // The power as the browser's Battery Status API tells it (q3d_power);
  // without it, mains: On battery's choice runs as usual.
  bool onBattery = false;
  bool black = false;     // Black screen: the canvas cleared black, no turn taken
  double restUntil = 0;   // Slower: real seconds (emscripten_get_now) before which a frame takes no turn

  const char* Hand(std::string value) {
    text = std::move(value);
    return text.c_str();
  }

  void Start(double timeSeed) {
    lane.reset();
    driver.reset();
    status = TPageStatus{};
    // A seed in the address grows the same structures every time, as
    // quindle-grow --seed does; without one the time of day seeds, as each
    // saver window does.
    RandomSeed(seed ? *seed : static_cast<std::uint64_t>(timeSeed));
    TLaneOptions options;
    options.Style.Finishes = true;
    options.Style.PaceNodes = true;
    options.Runs = -1;
    lane = std::make_unique<TStepLane>(surface, growth, settings, options);
    lane->SetHost(surface);
    driver = std::make_unique<TStepDriver>(platform);
    driver->Add(*lane);
  }
};

TPage& Page() {
  static TPage* page = new TPage;  // for the page's whole life
  return *page;
}

std::string Quoted(const char* text) {
  std::string out = "\"";
  for (const char* c = text; *c; ++c) out += *c == '"' ? std::string("\\\"") : std::string(1, *c);
  return out + "\"";
}

}  // namespace
}  // namespace quindle

using quindle::Page;

extern "C" {

// Makes the WebGL 2 context on #canvas; 0 where the browser has none.
// framesPerSecond: how many frames a second the canvas shows at most while
// a structure grows or wipes (TCanvasSurface::SetShowRate); 0 every frame.
EMSCRIPTEN_KEEPALIVE int q3d_init(double framesPerSecond) {
  if (!q3dglCreateContext("#canvas")) return 0;
  Page().surface.SetShowRate(framesPerSecond);
  return 1;
}

// The panel's description (page_settings.h, SchemaJson).
EMSCRIPTEN_KEEPALIVE const char* q3d_schema() { return Page().Hand(quindle::SchemaJson()); }

// Takes the settings and seed of an address; returns the address that says
// the same, bounded as a record is.
EMSCRIPTEN_KEEPALIVE const char* q3d_load(const char* query) {
  quindle::TPage& page = Page();
  const quindle::TPageAddress address = quindle::ReadAddress(query);
  page.settings = quindle::Bounded(address.Record);
  page.seed = address.Seed;
  return page.Hand(quindle::AddressOf(page.settings, page.seed));
}

// Changes one setting as the panel typed it, and returns the new address;
// the panel's values (q3d_values) say what it became.
EMSCRIPTEN_KEEPALIVE const char* q3d_set(const char* name, const char* text) {
  quindle::TPage& page = Page();
  quindle::TConfiguration record = quindle::RecordOf(page.settings);
  if (const quindle::TSettingOption* option = quindle::FindSettingOption(name))
    quindle::StorePageValue(record, *option, text);
  page.settings = quindle::Bounded(record);
  return page.Hand(quindle::AddressOf(page.settings, page.seed));
}

EMSCRIPTEN_KEEPALIVE const char* q3d_values() { return Page().Hand(quindle::ValuesJson(Page().settings)); }

// Clears the canvas to black and waits until it is: the page shows a canvas
// of a new size cleared for a few frames before its structure grows, as the
// browser makes the buffers of a new canvas at their first use (a long frame
// each), so that those frames come before the growth.
EMSCRIPTEN_KEEPALIVE void q3d_clear() {
  quindle::TPage& page = Page();
  glViewport(0, 0, static_cast<GLsizei>(page.platform.width), static_cast<GLsizei>(page.platform.height));
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFinish();  // sends it, and whatever was held before it
  page.surface.Shown();
}

// The canvas's drawing buffer size, in device pixels: taken by the next run.
EMSCRIPTEN_KEEPALIVE void q3d_resize(int width, int height) {
  quindle::TPage& page = Page();
  page.platform.width = width > 0 ? static_cast<std::uint32_t>(width) : 1;
  page.platform.height = height > 0 ? static_cast<std::uint32_t>(height) : 1;
  q3d_clear();
  if (page.lane) page.lane->RequestRestart();
}

// A new structure with the current settings, from the address's seed or
// else from timeSeed.
EMSCRIPTEN_KEEPALIVE void q3d_start(double timeSeed) { Page().Start(timeSeed); }

// One call's work: the due turns for budgetMs milliseconds, or none while
// the GPU is still busy with the last frame's. A turn due within the budget
// is taken in this call (the clock skips to it: TPagePlatform::SkipTo); a
// later one is left to a later call. Returns the milliseconds until the
// next turn is due (0: at once, or busy), or -1 when nothing is left to do.
// The page calls it on an animation frame when the next turn is due within
// a frame, else on a timer: the hold's ticks draw nothing, and no frame is
// asked for then.
// How far ahead of the real time the page's clock may run through the
// hold's ticks in one call, in seconds: 10 ticks a call, a call a second.
constexpr double HoldBatchSeconds = 1.0;

EMSCRIPTEN_KEEPALIVE double q3d_frame(double budgetMs) {
  quindle::TPage& page = Page();
  if (!page.driver) return -1;
  // On battery (settings/on_battery.h): Black clears the canvas once and
  // takes no turn until the power comes back, then a new structure; Slower
  // rests three times as long as each frame's share worked.
  const quindle::TOnBattery power = quindle::OnBatteryInEffect(quindle::OnBatteryChoice, page.onBattery);
  if (power == quindle::TOnBattery::Black) {
    if (!page.black) q3d_clear();
    page.black = true;
    // Nothing to draw: a look once a second (the battery's own change
    // event asks for a frame at once).
    return 1000;
  }
  if (page.black) {
    page.black = false;
    if (page.lane) page.lane->RequestRestart();
  }
  // Slower's rest is timed by the real clock: the page's clock skips ahead
  // to a turn due within the budget, which is no work done.
  const double workBegan = emscripten_get_now() / 1000.0;
  if (power == quindle::TOnBattery::Slower && workBegan < page.restUntil)
    return (page.restUntil - workBegan) * 1000.0;
  // While the GPU still draws the last frame's share, this frame adds
  // nothing: more would queue behind it and hold up the frames after.
  if (q3dglFrameBusy()) return 0;
  // From performance.now, not the skipped clock: the clock stays within one
  // budget of the real time however often the page calls.
  const double until = emscripten_get_now() / 1000.0 + budgetMs / 1000.0;
  page.platform.waited = 0;
  double result;
  for (;;) {
    const double next = page.driver->RunDue(until);
    const double now = page.platform.Now();
    if (next == std::numeric_limits<double>::infinity()) {
      result = -1;
      break;
    }
    if (now >= until || next >= until) {
      // The hold's ticks draw nothing and change nothing a user sees, yet
      // come every 100 ms: a browser's timer costs its renderer and GPU
      // process about as much as the tick itself (0.4 % of a core at 10 a
      // second, measured). The ticks due within HoldBatchSeconds are taken
      // now, the clock running ahead to each; the page then sleeps until
      // the next is due in real time, so the hold still ends (its wipe
      // begins) when its five seconds have passed. A change of a setting,
      // a resize or a key asks for a frame at once: none waits for a batch.
      const quindle::TBuildRun* run = page.lane ? page.lane->Run() : nullptr;
      const double real = emscripten_get_now() / 1000.0;
      if (run && run->Phase() == quindle::TRunPhase::Holding && next < real + HoldBatchSeconds) {
        page.platform.SkipTo(next);
        continue;
      }
      // From the real time: the clock may be ahead of it after a batch.
      result = next > real ? (next - real) * 1000.0 : 0.0;
      break;
    }
    page.platform.SkipTo(next);
  }
  // A fence only after a share that drew and is shown: the hold's ticks
  // add none, and a share held for a later showing is not sent yet.
  page.surface.ShowIfDue(workBegan);
  if (power == quindle::TOnBattery::Slower) {
    const double workEnded = emscripten_get_now() / 1000.0;
    page.restUntil = workEnded + quindle::SlowerRest(workEnded - workBegan, page.platform.waited);
    // The rest is waited out on the page's timer, not in frames that take
    // no turn, and the next step's wait after it: a hold tick's wait runs
    // from the tick, so a rest that only overlapped it would stretch the
    // hold three times, not four.
    if (result >= 0) result += (page.restUntil - workEnded) * 1000.0;
  }
  return result;
}

// The browser's battery: 1 while it runs on battery (not charging), 0 on
// mains; the next frame follows it.
EMSCRIPTEN_KEEPALIVE void q3d_power(int onBattery) { Page().onBattery = onBattery != 0; }

// {"phase", "nodes", "target", "runs", "ended", "lastNodes", "lastEnd",
// "saved", "shown", "width", "height", "seed", "journal": [{"what", "at",
// "shown"}]}: where
// the page's structures stand, and what the driver told when
// (TPageStatus::Journal).
EMSCRIPTEN_KEEPALIVE const char* q3d_status() {
  quindle::TPage& page = Page();
  std::string json = "{";
  const quindle::TBuildRun* run = page.lane ? page.lane->Run() : nullptr;
  json += "\"phase\":" + quindle::Quoted(run ? quindle::PhaseName(run->Phase()) : "between");
  json += ",\"nodes\":" + std::to_string(page.growth.NodeCount());
  json += ",\"target\":" + std::to_string(page.lane ? page.lane->LastValues().TargetCount : 0);
  json += ",\"runs\":" + std::to_string(page.lane ? page.lane->RunsStarted() : 0);
  json += ",\"ended\":" + std::to_string(page.status.RunsEnded);
  json += ",\"lastNodes\":" + std::to_string(page.status.LastNodes);
  json += ",\"lastEnd\":" + quindle::Quoted(page.status.LastEnd);
  json += ",\"saved\":" + std::to_string(page.status.Saved);
  json += ",\"shown\":" + std::to_string(page.surface.ShownCount());
  json += ",\"width\":" + std::to_string(page.surface.Width());
  json += ",\"height\":" + std::to_string(page.surface.Height());
  // A string: a seed of 64 bits is more than a JavaScript number holds.
  json += ",\"seed\":" + (page.seed ? "\"" + std::to_string(*page.seed) + "\"" : std::string("null"));
  json += ",\"journal\":[";
  for (std::size_t i = 0; i < page.status.Journal.size(); ++i)
    json += std::string(i ? "," : "") + "{\"what\":" + quindle::Quoted(page.status.Journal[i].What.c_str()) +
            ",\"at\":" + std::to_string(page.status.Journal[i].At) +
            ",\"shown\":" + std::to_string(page.status.Journal[i].Shown) + "}";
  return page.Hand(json + "]}");
}

}  // extern "C"
