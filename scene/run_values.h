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

// A rotation by Angle whole degrees about the axis (X, Y, Z), whose three
// components are the reals drawn for it, last drawn first: drawn r1, r2,
// r3, then the angle, the axis is (r3, r2, r1), never negative.
struct TTurn {
  int Angle;
  double X, Y, Z;
};

// The camera's random tilt of the run (angle -90..89), drawn by BeginRun.
extern TTurn CameraTilt;
// The newest node's random orientation (angle -180..179), drawn by
// GrowNextNode for every node while RandomOrientation is set.
extern TTurn NodeTurn;

// Back to the values at process start (all zero); for tests.
void ResetRunValues();

}  // namespace quindle

namespace quindle {

// Every random draw of a run is made by these two, in the order the saver
// makes them, so that the build cycle and quindle-grow's printed runs take
// the same numbers from the shared stream.
//
// The start of every run, before any drawing: clears RestartRequested and
// starts the generator's store afresh (StartGrowth); draws GroupColor, then
// RunSingleColor; resolves RunNodesType, RunLinksType (forced to "Wire" when
// both are "None") and RunGridType, drawing for each setting that says
// "Random", in that order; sets TargetCount (the 6-sided prism leaves every
// third column empty) and Diagonal; then draws CameraTilt. Reads the
// settings through Settings().
void BeginRun();

// One node of the run: PlaceNextNode, then, when it placed a node and
// RandomOrientation is set, NodeTurn. Returns PlaceNextNode's result.
bool GrowNextNode();

// The draws themselves: three reals r1, r2, r3, then the angle,
// RandomInt(angles) - angles / 2.
TTurn DrawCameraTilt();  // 180 angles: -90..89
TTurn DrawNodeTurn();    // 360 angles: -180..179

}  // namespace quindle
