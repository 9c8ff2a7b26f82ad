/*
 * Turns the command line into a TIdleOptions and builds the text and path of the autostart entry.
 * For --enable, the parsed seconds and saver arguments go on to AutostartEntry, which passes the
 * program and each saver argument through DesktopExecArgument. At login the Exec line brings those
 * arguments back to ParseIdleOptions, so a change to the quoting or to the accepted order has to
 * keep that round trip intact.
 */
#include "wayland/idle_options.h"

#include "linux/options.h"
#include "settings/numbers.h"
#include "wayland/options.h"

namespace quindle {

// Fills parsed and copies it out at the very end, so a refused command line leaves options as the
// caller had it. With --enable 600 --fps 30, next moves to 1, seconds becomes 600 and saverArgs
// holds --fps and 30.
bool ParseIdleOptions(const std::vector<std::string>& args, TIdleOptions& options, std::string& error) {
  TIdleOptions parsed;
  std::size_t next = 0;
  // Tests the argument at next, with one dash or two; the bound check comes first so that an empty
  // list matches nothing.
  auto is = [&](const char* name) {
    return next < args.size() && (args[next] == std::string("--") + name || args[next] == std::string("-") + name);
  };
  if (is("help")) {
    options = TIdleOptions();
    options.action = TIdleOptions::Help;
    return true;
  }
  if (is("version")) {
    options = TIdleOptions();
    options.action = TIdleOptions::Version;
    return true;
  }
  if (is("disable")) {
    if (args.size() > 1) {
      error = "--disable takes nothing after it";
      return false;
    }
    options = TIdleOptions();
    options.action = TIdleOptions::Disable;
    return true;
  }
  if (is("enable")) {
    parsed.action = TIdleOptions::Enable;
    ++next;
  }
  if (next >= args.size()) {
    error = "the idle time is missing: SECONDS, 1.." + std::to_string(TIdleOptions::MaxSeconds) + " (see --help)";
    return false;
  }
  // The upper bound matters beyond this check: the Wayland watch multiplies the seconds by 1000 in
  // 32 bits.
  if (!ParseWhole(args[next], 1u, TIdleOptions::MaxSeconds, parsed.seconds)) {
    error = "the idle time: '" + args[next] + "' is not a whole number of seconds, 1.." +
            std::to_string(TIdleOptions::MaxSeconds);
    return false;
  }
  parsed.saverArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end());
  TWaylandOptions saver;
  if (!ParseWaylandOptions(parsed.saverArgs, saver, error)) {
    error = "the saver's options: " + error;
    return false;
  }
  // A --help in first place has returned already; 600 --help gets here.
  if (saver.host.help || saver.host.version) {
    error = "the saver's options: --help and --version are this program's own, given first";
    return false;
  }
  if (saver.window) {
    error = "the saver's options: --window is for looking at it, not for an idle session";
    return false;
  }
  // Copies for this program's own use; the same options stay in saverArgs, so the saver gets them
  // too.
  parsed.verbose = saver.host.verbose;
  parsed.display = saver.display;
  parsed.record = saver.host.record;
  options = parsed;
  return true;
}

std::string IdleHelpText() {
  return "usage: quindle3d-idle SECONDS [saver options]\n"
         "       quindle3d-idle --enable SECONDS [saver options]\n"
         "       quindle3d-idle --disable\n"
         "Waits until the Wayland session has been idle for SECONDS (1..86400), runs\n"
         "quindle3d-wayland with the saver options, and waits for the next idle time;\n"
         "input ends the saver, as it always does. It keeps nothing of the desktop's\n"
         "own from blanking the screen or locking it at the desktop's own times.\n"
         "The idle time comes from the compositor's idle protocol (ext-idle-notify,\n"
         "else KDE's org_kde_kwin_idle) or from GNOME's idle monitor on the session\n"
         "bus.\n\n"
         "  --enable SECONDS ...  start it at every login of this user: writes\n"
         "                        ~/.config/autostart/quindle3d-idle.desktop with\n"
         "                        these arguments (GNOME, KDE Plasma and others read\n"
         "                        it); it takes effect at the next login\n"
         "  --disable             remove that entry (at the next login it is gone;\n"
         "                        a running one ends with SIGTERM)\n"
         "  --help                print this help and exit\n"
         "  --version             print the version and exit\n\n"
         "The saver options are quindle3d-wayland's (see quindle3d-wayland --help):\n"
         "the settings, --record FILE (a full path), --fps, --delay, --display and\n"
         "--verbose, which makes this program report each idle time on stderr too.\n";
}

std::string DesktopExecArgument(const std::string& arg) {
  // Reserved characters of the Exec key: an argument holding one (or
  // nothing at all) goes in double quotes.
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  // Unquoted, an empty argument would vanish between two spaces.
  bool quote = arg.empty();
  for (char c : arg) quote = quote || reserved.find(c) != std::string::npos;
  std::string exec;  // the Exec key's own form
  if (quote) exec += '"';
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) exec += '\\';
    if (c == '%') exec += '%';
    exec += c;
  }
  if (quote) exec += '"';
  // Then the string value's escapes, which a reader undoes first.
  std::string value;
  // Has to run over the finished exec, so that the backslashes added above are doubled as well:
  // a$b is "a\$b" in exec and "a\\$b" in value.
  for (char c : exec) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

// --enable itself is left out, so the entry starts the waiting mode: 600 with --fps 30 gives the
// program's path, then 600 --fps 30. A newline inside an argument arrives as a backslash and an n,
// and so cannot split the Exec line.
std::string AutostartEntry(const std::string& program, unsigned seconds, const std::vector<std::string>& saverArgs) {
  std::string exec = DesktopExecArgument(program) + " " + std::to_string(seconds);
  for (const std::string& a : saverArgs) exec += " " + DesktopExecArgument(a);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quindle 3D screen saver\n"
         "Comment=Starts the Quindle 3D screen saver when the session is idle\n"
         "Exec=" + exec + "\n"
         "NoDisplay=true\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

// --enable and --disable both find the file through this, so they agree only while the two
// variables stay the same. An unset, empty or relative value is passed over; with only
// HOME=/home/u the base is /home/u/.config.
std::string AutostartPath(const char* home, const char* xdgConfigHome) {
  std::string base;
  if (xdgConfigHome && xdgConfigHome[0] == '/')
    base = xdgConfigHome;
  else if (home && home[0] == '/')
    base = std::string(home) + "/.config";
  else
    return "";
  return base + "/autostart/quindle3d-idle.desktop";
}

}  // namespace quindle
