// Test support: the program's process-wide state as it is at program load.
// Everything else (the node store, a run's values, a surface's requests)
// belongs to an object the test makes itself.
#pragma once

#include "scene/random.h"
#include "settings/config_record.h"

namespace quindle {

// The default settings record and the random source at its fixed initial
// state.
inline void ResetProgramState() {
  ResetConfiguration();
  RandomSetState(RandomInitialState);
}

}  // namespace quindle
