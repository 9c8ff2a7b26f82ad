// quindle-grow --image: one whole run of the build cycle drawn into an
// offscreen OpenGL surface (black backdrop, no saver window), written as BMP.
#pragma once

#include <functional>
#include <string>

#include "scene/growth.h"
#include "scene/run.h"
#include "scene/scene_settings.h"

namespace quindle {

struct TImageRun {
  std::string Error;  // empty on success, otherwise a message for the user
  TRunValues Run;     // the run's values
};

// Runs BuildOnce with settings and the current random state on a width x
// height offscreen surface, growing into growth, and writes the finished
// picture to path; onNode (when given) is called after each node has been
// drawn, the node being growth.Newest().
TImageRun RenderRunToBmp(const std::string& path, int width, int height, TGrowth& growth,
                         const TSceneSettings& settings, const std::function<void()>& onNode = {});

}  // namespace quindle
