/*
 * Storage for the shared run flags, and one call clearing them.
 */
#include "scene/flags.h"

namespace quindle {

bool StopRequested = false;
bool RestartRequested = false;
bool Busy = false;

void ResetFlags() { StopRequested = RestartRequested = Busy = false; }

}  // namespace quindle
