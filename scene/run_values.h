// Per-run values: written by the build cycle at the start of every run and
// read by the growth generator and the drawing during it. No windows.h.
#pragma once

#include <cstdint>

#include "settings/config_record.h"

namespace quindle {

extern std::uint8_t RunGridType;   // 0..3, "Random" already resolved
extern std::uint8_t RunNodesType;  // 0..4
extern std::uint8_t RunLinksType;  // 0..2
extern ColorRef RunSingleColor;    // colour of every node under "Single Random"
extern ColorRef GroupColor;        // colour of new nodes under "Random per Group"
extern std::int32_t TargetCount;   // node count at which the structure is complete
extern double Diagonal;            // sqrt(X^2 + Y^2 + Z^2) of the bounded counts, grid units

// Back to the values at process start (all zero); for tests.
void ResetRunValues();

}  // namespace quindle

namespace quindle {

// The start of every run, before any drawing: clears RestartRequested,
// NodeCount and NearestIndex; draws GroupColor, then RunSingleColor; resolves
// RunNodesType, RunLinksType (forced to "Wire" when both are "None") and
// RunGridType, drawing for each setting that says "Random", in that order;
// sets TargetCount (the 6-sided prism leaves every third column empty) and
// Diagonal. Reads the settings through Settings().
void BeginRun();

}  // namespace quindle
