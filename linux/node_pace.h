// --delay: the pause after each node, so that a user can slow the growth
// (and spare a laptop's battery). Only the growth: the hold and the wipe
// keep their own timing.
#pragma once

namespace quindle {

// Sleeps for microseconds (0: not at all); a stop signal cuts it short.
void PauseAfterNode(unsigned long microseconds);

}  // namespace quindle
