// SIGTERM and SIGINT end the saver: xscreensaver sends SIGTERM when the user
// comes back or the next hack's turn comes, a terminal sends SIGINT. The
// handler sets a flag, which the surface reads after every node and in every
// sleep, so that the program ends within one node's drawing, with status 0.
//
// The flag alone is not enough: blocked inside Xlib (another client holds a
// server grab, or the server accepted the connection and never answers) the
// program would never come back to read it. So the first stop signal also
// starts a grace timer; when the program has not ended cleanly by then, the
// timer ends the process at once (_exit, status 0: it was asked to stop).
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace quindle {

// The time a stop signal leaves the program to end cleanly, in milliseconds;
// well within the half second a caller may wait for a hack to go.
constexpr unsigned StopGraceMs = 250;

// Installs the handlers for both signals (without SA_RESTART, so that a
// sleep is cut short) and the grace timer. verbose: the forced end says so
// on stderr, with forcedEnd (a whole line, kept for the program's life: the
// handler writes it as it is); null: the X11 host's line.
void InstallStopSignals(bool verbose, const char* forcedEnd = nullptr);

// The signal that arrived since InstallStopSignals, 0 when none did.
int StopSignal();

// A descriptor that becomes readable when a stop signal arrives (the
// handler writes a byte to a pipe), for a loop that waits in poll(): no
// signal is lost between its test of StopSignal and its wait. -1 before
// InstallStopSignals, or when no pipe could be made.
int StopSignalFd();

// Seconds on the monotonic clock (CLOCK_MONOTONIC), the one
// SleepUnlessStopped sleeps by: for intervals and deadlines only.
double MonotonicSeconds();

// Sleeps for microseconds on the monotonic clock; a stop signal cuts it
// short (also one that came before the call).
void SleepUnlessStopped(std::uint64_t microseconds);

// A thread that runs run with the stop signals and the grace timer's
// blocked (a thread inherits the mask of the one that makes it), so that
// they always land on the calling thread, whose sleeps they cut short.
// Throws std::system_error when no thread can be made, as std::thread does;
// the caller's mask is as it was either way.
std::thread ThreadWithoutStopSignals(std::function<void()> run);

}  // namespace quindle
