// SIGTERM and SIGINT end the saver: xscreensaver sends SIGTERM when the user
// comes back or the next hack's turn comes, a terminal sends SIGINT. The
// handler only sets a flag; the surface reads it after every node and in
// every sleep, so the program ends within one node's drawing, with status 0.
#pragma once

namespace quindle {

// Installs the handler for both signals (without SA_RESTART, so that a
// sleep is cut short).
void InstallStopSignals();

// The signal that arrived since InstallStopSignals, 0 when none did.
int StopSignal();

}  // namespace quindle
