// Test support: the program's shared state as it is at program load.
#pragma once

#include "scene/flags.h"
#include "scene/growth.h"
#include "scene/random.h"
#include "scene/run_values.h"
#include "settings/config_record.h"

namespace quindle {

// The default settings record, the run flags and per-run values cleared,
// an empty node store, and the random source at its fixed initial state.
inline void ResetProgramState() {
  ResetConfiguration();
  ResetFlags();
  ResetRunValues();
  ResetGrowth();
  RandomSetState(RandomInitialState);
}

}  // namespace quindle
