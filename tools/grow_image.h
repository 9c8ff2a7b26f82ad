// quindle-grow --image and --frames: one whole run of the build cycle drawn
// into an offscreen OpenGL surface (black backdrop, no saver window), its
// finished picture written as BMP, and, while it grows, its picture every
// few nodes as numbered BMP frames.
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
  int Frames = 0;     // frames written (RenderRun with a frames folder)
};

// What RenderRun writes. Either or both.
struct TImageOutputs {
  // The finished picture, a BMP file replaced if it exists; empty: none.
  std::string Image;
  // A folder (made if missing) for the frames: FrameName(i) for i = 1, 2,
  // ..., the picture after every Every-th node and the finished picture
  // last, ceil(nodes / Every) files in all (the finished picture takes the
  // place of the frame of the last node when that node is an Every-th one).
  // A folder that already holds a first frame is refused, so that a set
  // never mixes two runs. Empty: no frames.
  std::string FramesDir;
  int Every = 1;  // at least 1
};

// The file name of frame i (1-based) in a frames folder: "frame-00001.bmp".
std::string FrameName(int i);

// Takes one whole run (the step driver on a width x height offscreen
// surface, no saver window) with settings and the current random state,
// growing into growth, writing what outputs asks for; onNode (when given) is
// called after each node has been drawn, the node being growth.Newest(). A frame that cannot be written ends the run
// after its current node (the error names the file) and no image is written.
TImageRun RenderRun(const TImageOutputs& outputs, int width, int height, TGrowth& growth,
                    const TSceneSettings& settings, const std::function<void()>& onNode = {});

// RenderRun writing the finished picture to path only.
TImageRun RenderRunToBmp(const std::string& path, int width, int height, TGrowth& growth,
                         const TSceneSettings& settings, const std::function<void()>& onNode = {});

}  // namespace quindle
