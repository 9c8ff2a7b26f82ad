// Projection, camera and fixed-function state of a run, set at the start of
// every run (after glDrawBuffer of the surface's draw buffer, before
// glViewport). Portable.
#pragma once

#include <cstdint>

#include "scene/build_cycle.h"
#include "scene/run.h"
#include "scene/scene_settings.h"

namespace quindle {

// Frustum -aspect..aspect x -1..1 at near 1.5, far 50 (grid units), aspect
// being width / height of the surface in pixels: square pixels.
void SetupProjection(std::uint32_t width, std::uint32_t height);

// Model-view: back by Diagonal / 2 + 1, then the run's CameraTilt (drawn by
// BeginRun).
void SetupCamera(const TRunValues& run);

// Depth, backdrop (black, or the desktop image through the surface when it
// has one and ClearScreen is off), light, material, shading,
// blending, line smoothing, polygon mode and fog (for the run's diagonal).
void SetupSceneState(TBuildSurface& surface, const TSceneSettings& settings, double diagonal);

// The linear fog's eye distances for a run's diagonal, in grid units: it
// starts at Diagonal / 10 + 1 and is complete at Diagonal + 1 for a density
// of 100 percent, at 4 x Diagonal + 1 for 0 percent.
double FogStart(double diagonal);
double FogEnd(double diagonal, int fogDensity);

}  // namespace quindle
