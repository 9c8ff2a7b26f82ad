// quindle3d: the saver on X11, for xscreensaver and the lockers that run its
// hacks the same way. Exit status 0 when it was ended (a signal, the window
// gone, input on its own window); 1 for a bad command line, no display or no
// window OpenGL can draw on, with one line on stderr, as xscreensaver's hacks
// do. A colour X cannot read is a warning and the default colour: the saver
// runs. So is a settings record it cannot read when it runs under a screen
// saver (started by hand, it refuses it with status 1): a hack that exits at
// once is started again and again by the daemon, over a black screen.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "linux/glx_window.h"
#include "linux/monitors.h"
#include "linux/options.h"
#include "linux/power_supply.h"
#include "linux/stop_signals.h"
#include "linux/x11_presenter.h"
#include "linux/x11_surface.h"
#include "scene/growth.h"
#include "scene/random.h"
#include "settings/config_record.h"
#include "settings/numbers.h"
#include "settings/record_file.h"
#include "version.h"

#include <X11/Xlib.h>

namespace quindle {
namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "quindle3d: %s\n", message.c_str());
  return 1;
}

// Nanoseconds of the clock: a new sequence each time the program starts.
// $QUINDLE3D_SEED (a number, 0 to 2^64 - 1) gives the same structures every
// time instead: the benchmark grows the very same ones for every way it
// compares.
std::uint64_t TimeSeed() {
  std::uint64_t seed = 0;
  if (const char* fixed = std::getenv("QUINDLE3D_SEED"); fixed && ParseWhole(fixed, seed)) return seed;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(now.tv_nsec);
}

// Run by xscreensaver (or a locker that runs its hacks the same way): on the
// daemon's window, the settings dialog's preview, the root; not a window of
// our own started by hand.
bool UnderScreenSaver(const THostOptions& options) {
  const char* window = std::getenv("XSCREENSAVER_WINDOW");
  return options.root || options.windowId || (window && *window);
}

const char* EndName(TSaverEnd end) {
  switch (end) {
    case TSaverEnd::Signal: return "a stop signal";
    case TSaverEnd::WindowGone: return "the window went away";
    case TSaverEnd::Input: return "input on its window";
  }
  return "";
}

// A colour as X reads it: names from the server's colour database, #RGB
// and the other hexadecimal forms, rgb:R/G/B.
std::optional<ColorRef> ReadXColor(Display* display, const std::string& text) {
  XColor c = {};
  if (text.empty() || !XParseColor(display, DefaultColormap(display, DefaultScreen(display)), text.c_str(), &c))
    return std::nullopt;
  return static_cast<ColorRef>(c.red >> 8) | (static_cast<ColorRef>(c.green >> 8) << 8) |
         (static_cast<ColorRef>(c.blue >> 8) << 16);
}

int Main(int argc, char** argv) {
  THostOptions options;
  std::string error;
  if (!ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) return Fail(error);
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("quindle3d %s (%s)\n", QUINDLE_VERSION, QUINDLE_RELEASE_DATE);
    return 0;
  }
  InstallStopSignals(options.verbose);

  TConfiguration settings = DefaultConfiguration();
  if (!options.record.empty() && !ReadRecordFile(options.record, settings, error)) {
    if (!UnderScreenSaver(options)) return Fail(error);
    std::fprintf(stderr, "quindle3d: %s; starting from the defaults\n", error.c_str());
    error.clear();
  }

  TDrawTarget target;
  if (!ChooseTarget(options, std::getenv("XSCREENSAVER_WINDOW"), target, error)) return Fail(error);

  TGlxWindow::InitThreads();  // the copies to the screen may be made on a thread of their own
  Display* display = XOpenDisplay(options.display.empty() ? nullptr : options.display.c_str());
  if (!display) {
    const char* name = options.display.empty() ? std::getenv("DISPLAY") : options.display.c_str();
    return Fail(std::string("cannot open the X display ") + (name && *name ? name : "(DISPLAY is not set)"));
  }
  std::vector<std::string> warnings;
  ApplySettings(
      options, settings, [display](const std::string& text) { return ReadXColor(display, text); }, warnings);
  for (const std::string& warning : warnings) std::fprintf(stderr, "quindle3d: %s\n", warning.c_str());
  TSaverEnd end;
  {
    std::unique_ptr<TGlxWindow> window = TGlxWindow::Open(display, target, options.geometry, options.visual, error);
    if (!window) {
      XCloseDisplay(display);
      return Fail(error);
    }
    TX11Presenter presenter(*window);
    if (options.verbose) std::fprintf(stderr, "quindle3d: presenting: %s\n", presenter.Text().c_str());
    if (options.fps) presenter.ShowRates();
    RandomSeed(TimeSeed());  // once per process, as the Windows saver does per saver window
    // The root drawn on by hand may span monitors: they are used as
    // --monitors says. Any other window is one monitor's (xscreensaver makes
    // one a monitor) or a window of its own: one structure.
    const bool root = target.kind == TTargetKind::VirtualRoot;
    const std::vector<TPixelRect> monitors = root ? QueryMonitors(display) : std::vector<TPixelRect>{};
    std::function<std::vector<TPixelRect>()> requery;
    if (root) requery = [display] { return QueryMonitors(display); };
    // --on-battery (the table's row) is in OnBatteryChoice after ApplySettings.
    TBatteryWatch battery(OnBatteryChoice, [] { return OnBatteryPower(); }, PowerPollSeconds);
    end = RunSaver(*window, presenter, settings, options.verbose, options.delayMicroseconds / 1e6, options.monitors,
                   monitors, requery, std::move(battery));
  }
  XCloseDisplay(display);
  if (options.verbose) std::fprintf(stderr, "quindle3d: ended: %s\n", EndName(end));
  return 0;
}

}  // namespace
}  // namespace quindle

int main(int argc, char** argv) { return quindle::Main(argc, argv); }
