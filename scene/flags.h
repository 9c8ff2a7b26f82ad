// Run-control flags, shared by the build cycle and the windows that drive it.
// All false at process start. One thread reads and writes them (the build
// cycle pumps messages, and the handlers that run inside the pump set them),
// so they are plain bytes with no locks.
#pragma once

namespace quindle {

// Set by input on the saver window and by the preview window going away;
// cleared by each new saver window. Ends the running build after its current
// node, skipping save, hold and wipe.
extern bool StopRequested;

// Set by a repaint of the preview window; cleared by the build cycle at the
// start of every run. Ends the running build after its current node.
extern bool RestartRequested;

// Set by the saver window's timer while a build runs, so that timer ticks
// delivered by the build's own message pumping do not start a build inside it.
extern bool Busy;

// All three back to false; for tests.
void ResetFlags();

}  // namespace quindle
