/*
 * Turns SIGTERM and SIGINT into a flag that loops poll, a byte in a pipe that wakes poll(), and a
 * one-shot timer that ends the process if it lingers. InstallStopSignals prepares the pipe and the
 * timer before it hooks the stop signals, since OnStopSignal uses both. The sleep tests the same
 * flag, and threads made here block these signals so that they don't take them.
 */
#include "linux/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quindle {

namespace {

volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t verboseEnd = 0;
timer_t graceTimer;
bool haveTimer = false;
int wakePipe[2] = {-1, -1};

constexpr char XForcedEnd[] = "quindle3d: ended: a stop signal (the X connection was busy: not waiting for it)\n";
const char* forcedEndLine = XForcedEnd;
std::size_t forcedEndSize = sizeof XForcedEnd - 1;

// Everything here is async-signal-safe: timer_settime, write, _exit.
void OnStopSignal(int signal) {
  // Read before the flag is set: only the first signal starts the timer, so repeated ones can't
  // push the deadline back.
  const bool first = stopSignal == 0;
  stopSignal = signal;
  if (wakePipe[1] >= 0) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const ssize_t ignored = write(wakePipe[1], "s", 1);  // a full pipe is awake already
    (void)ignored;
    errno = saved;
  }
  if (first && haveTimer) {
    itimerspec grace = {};
    grace.it_value.tv_sec = StopGraceMs / 1000;
    // 250 ms gives 0 s and 250000000 ns; the zero it_interval makes the timer fire once.
    grace.it_value.tv_nsec = static_cast<long>(StopGraceMs % 1000) * 1000000L;
    timer_settime(graceTimer, 0, &grace, nullptr);
  }
}

void OnGraceOver(int) {
  if (verboseEnd) {
    const ssize_t ignored = write(STDERR_FILENO, forcedEndLine, forcedEndSize);
    (void)ignored;
  }
  _exit(0);
}

}  // namespace

void InstallStopSignals(bool verbose, const char* forcedEnd) {
  verboseEnd = verbose ? 1 : 0;
  if (forcedEnd != nullptr) {
    forcedEndLine = forcedEnd;
    forcedEndSize = std::strlen(forcedEnd);
  }
  // A second call keeps the pipe already made. O_NONBLOCK keeps the handler from hanging on a full
  // pipe.
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  struct sigaction action = {};
  action.sa_handler = OnGraceOver;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  haveTimer = timer_create(CLOCK_MONOTONIC, &event, &graceTimer) == 0;

  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

int StopSignal() { return stopSignal; }

int StopSignalFd() { return wakePipe[0]; }

void SleepUnlessStopped(std::uint64_t microseconds) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(microseconds / 1000000);
  deadline.tv_nsec += static_cast<long>(microseconds % 1000000) * 1000L;
  // tv_nsec must stay below one second: 1500000 microseconds from 10 s + 700000000 ns gives 11 s +
  // 1200000000 ns, carried to 12 s + 200000000 ns. The deadline is absolute, so resuming after
  // another signal doesn't lengthen the sleep.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  // A stop signal interrupts the sleep (EINTR) and ends it.
  while (StopSignal() == 0 && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

double MonotonicSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::thread ThreadWithoutStopSignals(std::function<void()> run) {
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  // The destructor runs after the returned thread is built, or while its exception leaves, so the
  // mask comes back on both paths.
  struct TRestore {
    const sigset_t& mask;
    ~TRestore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{before};
  return std::thread(std::move(run));
}

}  // namespace quindle
