// quindle3d-idle: starts quindle3d-wayland when the Wayland session has been
// idle for a while, on every desktop that keeps an idle time (see
// wayland/idle_watch.h), and waits for the next idle time; input ends the
// saver as it always does (this program ends nothing then). It never starts
// a second saver over its own running one, and refuses to run twice in one
// session. SIGTERM, SIGINT and SIGHUP end it and a saver it runs (SIGTERM to
// that one, then its end is waited for); so does the session's end.
//
// A separate program, not a mode of quindle3d-wayland: it lives the whole
// session, so it holds no EGL, no OpenGL and no scene (a few hundred KB,
// not the saver's drivers), and a saver that fails or is killed leaves it
// waiting for the next idle time.
//
// Exit status 0 when ended (a signal, the session gone) and for --enable,
// --disable, --help, --version done; 1 for a bad command line, an
// unreadable settings record, no idle time to be had, or an entry that
// cannot be written, with one line on stderr.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/config_record.h"
#include "settings/record_file.h"
#include "version.h"
#include "wayland/idle_options.h"
#include "wayland/idle_watch.h"
#include "wayland/x11_session.h"

extern char** environ;

namespace quindle {
namespace {

bool verbose = false;

int Fail(const std::string& message) {
  std::fprintf(stderr, "quindle3d-idle: %s\n", message.c_str());
  return 1;
}

void Report(const char* format, ...) {
  if (!verbose) return;
  std::va_list args;
  va_start(args, format);
  std::fputs("quindle3d-idle: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}

// This program's own path, for the autostart entry and to find the saver
// beside it.
std::string SelfPath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return std::string(path, static_cast<std::size_t>(n));
}

// quindle3d-wayland beside this program (the package's /usr/bin, a build
// tree's wayland/), else the one on the search path.
std::string SaverPath() {
  const std::string self = SelfPath();
  const std::size_t slash = self.rfind('/');
  if (slash != std::string::npos) {
    const std::string beside = self.substr(0, slash + 1) + "quindle3d-wayland";
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
  return "quindle3d-wayland";
}

bool MakeDirectories(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

int Enable(const TIdleOptions& options) {
  const std::string path = AutostartPath(std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME"));
  if (path.empty()) return Fail("neither $XDG_CONFIG_HOME nor $HOME is a full path: no place for the entry");
  const std::string program = SelfPath();
  if (program.empty()) return Fail("cannot find this program's own path (/proc/self/exe)");
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!MakeDirectories(folder)) return Fail(folder + ": " + std::strerror(errno));
  // Written whole or not at all: a new file renamed over the old one.
  const std::string text = AutostartEntry(program, options.seconds, options.saverArgs);
  const std::string temporary = path + ".new";
  FILE* f = std::fopen(temporary.c_str(), "w");
  if (!f) return Fail(temporary + ": " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int e = errno;
    std::remove(temporary.c_str());
    return Fail(path + ": " + std::strerror(e));
  }
  std::printf("quindle3d-idle: %s written: the saver starts after %u s idle from the next login on "
              "(quindle3d-idle --disable removes it)\n", path.c_str(), options.seconds);
  return 0;
}

int Disable() {
  const std::string path = AutostartPath(std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME"));
  if (path.empty()) return Fail("neither $XDG_CONFIG_HOME nor $HOME is a full path: no entry to remove");
  if (std::remove(path.c_str()) != 0) {
    if (errno != ENOENT) return Fail(path + ": " + std::strerror(errno));
    std::printf("quindle3d-idle: %s: there was none\n", path.c_str());
    return 0;
  }
  std::printf("quindle3d-idle: %s removed\n", path.c_str());
  return 0;
}

// One starter a session: a lock on a file in the user's runtime folder,
// named after the Wayland display, held for the process's life.
bool OnlyOne(const std::string& display, std::string& error) {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (!run || run[0] != '/') return true;  // nowhere private to keep it: no check
  std::string name = display.empty() ? (std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "") : display;
  if (name.empty()) name = "wayland-0";
  for (char& c : name)
    if (c == '/') c = '_';
  const std::string path = std::string(run) + "/quindle3d-idle-" + name + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = "another quindle3d-idle already runs in this session (" + path + ")";
    close(fd);
    return false;
  }
  return true;  // fd kept open: the lock lasts until the process ends
}

pid_t StartSaver(const std::vector<std::string>& saverArgs) {
  const std::string saver = SaverPath();
  std::vector<std::string> strings = {saver};
  strings.insert(strings.end(), saverArgs.begin(), saverArgs.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  // The saver gets the signals as they are for any program: unblocked, at
  // their default actions.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, stops;
  sigemptyset(&none);
  sigemptyset(&stops);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&stops, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &stops);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int r = posix_spawnp(&pid, saver.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (r != 0) {
    std::fprintf(stderr, "quindle3d-idle: cannot run %s: %s\n", saver.c_str(), std::strerror(r));
    return 0;
  }
  return pid;
}

// --record among the saver's options read once here, so that a bad one is
// refused now rather than at every idle time; true when there is none.
bool RecordReadable(const TIdleOptions& options, std::string& error) {
  if (options.record.empty()) return true;
  TConfiguration record = DefaultConfiguration();
  return ReadRecordFile(options.record, record, error);
}

int Run(const TIdleOptions& options) {
  std::string error;
  if (!RecordReadable(options, error)) return Fail(error);
  if (IsX11Session(options.display)) return Fail(X11SessionMessage);
  if (!OnlyOne(options.display, error)) return Fail(error);

  // The stop signals and the saver's end, read from one descriptor in the
  // one wait: none is lost between a test and the wait.
  sigset_t mask;
  sigemptyset(&mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&mask, s);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  const int signals = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0) return Fail(std::string("signalfd: ") + std::strerror(errno));

  std::unique_ptr<TIdleWatch> watch = OpenIdleWatch(options.display, options.seconds, error);
  if (!watch) return Fail(error);
  Report("watching for %u s idle (%s)", options.seconds, watch->Source());

  pid_t saver = 0;
  const char* why = nullptr;
  while (!why) {
    if (!watch->Flush()) {
      why = "the session went away";
      break;
    }
    std::vector<pollfd> fds = {{signals, POLLIN, 0}};
    for (int fd : watch->Fds()) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("poll: ") + std::strerror(errno));
    }
    if (fds[0].revents) {
      signalfd_siginfo info;
      while (read(signals, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo != SIGCHLD) why = "a stop signal";
      }
      int status = 0;
      if (saver && waitpid(saver, &status, WNOHANG) == saver) {
        saver = 0;
        if (WIFEXITED(status))
          Report("the saver ended (status %d)", WEXITSTATUS(status));
        else
          Report("the saver ended (signal %d)", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      }
    }
    bool readable = false;
    for (std::size_t i = 1; i < fds.size(); ++i) readable = readable || fds[i].revents;
    if (!readable) continue;
    std::vector<TIdleEvent> events;
    watch->Dispatch(events);
    for (TIdleEvent e : events) {
      switch (e) {
        case TIdleEvent::Idle:
          if (saver) {
            Report("idle again: the saver still runs, no second one");
          } else {
            saver = StartSaver(options.saverArgs);
            if (saver) Report("idle for %u s: the saver started (pid %d)", options.seconds, static_cast<int>(saver));
          }
          break;
        case TIdleEvent::Active:
          Report("input came back");
          break;
        case TIdleEvent::Gone:
          why = "the session went away";
          break;
      }
    }
  }
  if (saver) {
    kill(saver, SIGTERM);
    int status = 0;
    while (waitpid(saver, &status, 0) < 0 && errno == EINTR) {
    }
    Report("the saver ended (stopped with us)");
  }
  watch.reset();
  Report("ended: %s", why);
  return 0;
}

int Main(int argc, char** argv) {
  TIdleOptions options;
  std::string error;
  if (!ParseIdleOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) return Fail(error);
  verbose = options.verbose;
  switch (options.action) {
    case TIdleOptions::Help:
      std::fputs(IdleHelpText().c_str(), stdout);
      return 0;
    case TIdleOptions::Version:
      std::printf("quindle3d-idle %s (%s)\n", QUINDLE_VERSION, QUINDLE_RELEASE_DATE);
      return 0;
    case TIdleOptions::Disable:
      return Disable();
    case TIdleOptions::Enable:
      // The entry runs in a folder of the desktop's choosing.
      if (!options.record.empty() && options.record[0] != '/')
        return Fail("--record " + options.record + ": give the record's full path for the autostart entry");
      if (!RecordReadable(options, error)) return Fail(error);
      return Enable(options);
    case TIdleOptions::Run:
      break;
  }
  return Run(options);
}

}  // namespace
}  // namespace quindle

int main(int argc, char** argv) { return quindle::Main(argc, argv); }
