// The random side of one run: its choices at the start, and node by node the
// generator's placement and the node's turn. Every random draw of a run is
// made here, in the order the saver makes them, so that the build cycle and
// quindle-grow's printed runs take the same numbers from the shared stream.
// No OpenGL, no windows.h.
#pragma once

#include <cstdint>

#include "scene/growth.h"
#include "scene/scene_settings.h"

namespace quindle {

// A rotation by Angle whole degrees about the axis (X, Y, Z), whose three
// components are the reals drawn for it, last drawn first: drawn r1, r2,
// r3, then the angle, the axis is (r3, r2, r1), never negative.
struct TTurn {
  int Angle;
  double X, Y, Z;
};

// The values of one run, written once by BeginRun and read during the run.
struct TRunValues {
  std::uint8_t RunGridType;   // a code of GridTypes: "Random" already resolved
  std::uint8_t RunNodesType;  // a code of NodeShapes
  std::uint8_t RunLinksType;  // a code of LinkKinds
  ColorRef RunSingleColor;    // the colour of every node under "Single Random"
  std::int32_t TargetCount;   // the node count at which the structure is complete
  double Diagonal;            // sqrt(X^2 + Y^2 + Z^2) of the counts, grid units
  TTurn CameraTilt;           // the camera's random tilt, angle -90..89
};

// The start of every run, before any drawing: draws GroupColor, then
// RunSingleColor; resolves the node shape, the link kind (forced to "Wire"
// when both are "None": a run would show nothing) and the grid type, drawing
// for each setting that says "Random", in that order; sets TargetCount (the
// grid's columns a row times YCount times ZCount) and Diagonal; draws the
// camera tilt; and starts the generator's run (an empty store, GroupColor).
TRunValues BeginRun(TGrowth& growth, const TSceneSettings& settings);

// One node of the run: the generator's PlaceNextNode, then, when it placed
// a node and RandomOrientation is set, the node's turn (angle -180..179,
// drawn for every shape, "None" included, so that the shared sequence does
// not depend on the shape). Returns PlaceNextNode's result.
bool GrowNextNode(TGrowth& growth, const TSceneSettings& settings, TTurn& turn);

// The turns themselves: three reals r1, r2, r3, then the angle,
// RandomInt(angles) - angles / 2.
TTurn DrawCameraTilt();  // 180 angles: -90..89
TTurn DrawNodeTurn();    // 360 angles: -180..179

}  // namespace quindle
