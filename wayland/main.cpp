// quindle3d-wayland: the saver on Wayland, for the session's idle daemon
// (swayidle and the like): a structure grows on every output, each in a
// surface of its own, until a key, a click, the pointer moved beyond the
// tolerance, or SIGTERM ends it. Exit status 0 when it was ended (also by
// the compositor going away); 1 for a bad command line, an unreadable
// settings record, no Wayland display (an X11 session: run quindle3d), a compositor that offers no way to
// cover its outputs, or no EGL surface that OpenGL can draw on, with one
// line on stderr. A colour it cannot read is a warning and the default
// colour: the saver runs.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux/power_supply.h"
#include "linux/stop_signals.h"
#include "scene/random.h"
#include "scene/scene_settings.h"
#include "settings/config_record.h"
#include "settings/record_file.h"
#include "version.h"
#include "wayland/colors.h"
#include "wayland/options.h"
#include "wayland/session.h"
#include "wayland/x11_session.h"

namespace quindle {
namespace {

constexpr char ForcedEnd[] =
    "quindle3d-wayland: ended: a stop signal (the compositor kept the program waiting: not waiting for it)\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "quindle3d-wayland: %s\n", message.c_str());
  return 1;
}

// Nanoseconds of the clock; $QUINDLE3D_SEED (decimal) gives the same
// structures every time, as for the X11 host (the benchmark's runs).
std::uint64_t TimeSeed() {
  if (const char* fixed = std::getenv("QUINDLE3D_SEED")) {
    char* end = nullptr;
    const unsigned long long seed = std::strtoull(fixed, &end, 10);
    if (*fixed != '\0' && *end == '\0') return seed;
  }
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(now.tv_nsec);
}

int Main(int argc, char** argv) {
  TWaylandOptions options;
  std::string error;
  if (!ParseWaylandOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) return Fail(error);
  if (options.host.help) {
    std::fputs(WaylandHelpText().c_str(), stdout);
    return 0;
  }
  if (options.host.version) {
    std::printf("quindle3d-wayland %s (%s)\n", QUINDLE_VERSION, QUINDLE_RELEASE_DATE);
    return 0;
  }
  InstallStopSignals(options.host.verbose, ForcedEnd);

  TConfiguration record = DefaultConfiguration();
  if (!options.host.record.empty() && !ReadRecordFile(options.host.record, record, error)) return Fail(error);
  // X's colour names without an X server: its database file, read only
  // when a colour is given.
  bool named = false;
  for (const THostOptions::Assignment& a : options.host.settings) named = named || a.option->field.color != nullptr;
  const TColorNames names = named ? TColorNames(DefaultColorDatabase) : TColorNames();
  std::vector<std::string> warnings;
  ApplySettings(
      options.host, record, [&names](const std::string& text) { return ReadXColor(text, names); }, warnings);
  for (const std::string& warning : warnings) std::fprintf(stderr, "quindle3d-wayland: %s\n", warning.c_str());
  if (named && !names.Loaded())
    std::fprintf(stderr, "quindle3d-wayland: %s could not be read: colour names are unknown, #RRGGBB works\n",
                 DefaultColorDatabase);

  TSceneSettings settings = Bounded(record);
  settings.ClearScreen = true;     // no desktop image: draw on black
  settings.SaveWallpaper = false;  // a Windows feature

  TWaylandEnd end = TWaylandEnd::Signal;
  {
    // Run by hand on X: the X11 saver is the one to run there.
    if (IsX11Session(options.display)) return Fail(X11SessionMessage);
    TWaylandSession session(options, settings);
    if (!session.Connect(error)) return Fail(error);
    RandomSeed(TimeSeed());  // once per process, as the X11 host does
    // --on-battery (the table's row) is in OnBatteryChoice after ApplySettings.
    if (!session.Run(end, error, TBatteryWatch(OnBatteryChoice, [] { return OnBatteryPower(); }, PowerPollSeconds)))
      return Fail(error);
  }
  if (options.host.verbose) std::fprintf(stderr, "quindle3d-wayland: ended: %s\n", WaylandEndName(end));
  return 0;
}

}  // namespace
}  // namespace quindle

int main(int argc, char** argv) { return quindle::Main(argc, argv); }
