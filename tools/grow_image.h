// quindle-grow --image: one whole run of the build cycle drawn into an
// offscreen OpenGL surface (black backdrop, no saver window), written as BMP.
#pragma once

#include <functional>
#include <string>

namespace quindle {

// Runs BuildOnce with the current Config and random state on a width x height
// offscreen surface and writes the finished picture to path; onNode (when
// given) is called after each node has been drawn, with the node as
// Nodes[NodeCount]. Returns an empty string on success, otherwise a message
// for the user.
std::string RenderRunToBmp(const std::string& path, int width, int height,
                           const std::function<void()>& onNode = {});

}  // namespace quindle
