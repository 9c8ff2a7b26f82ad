#include "tools/grow_image.h"

#include "scene/build_cycle.h"
#include "scene/offscreen.h"

namespace quindle {

TImageRun RenderRunToBmp(const std::string& path, int width, int height, TGrowth& growth,
                         const TSceneSettings& settings, const std::function<void()>& onNode) {
  TImageRun result{};
  OffscreenSurface surface(width, height);
  if (!surface.Ok()) {
    result.Error = "cannot draw offscreen: " + surface.Error();
    return result;
  }
  // No saver window: black backdrop, and the run ends with its growth
  // (no save, hold or wipe of its own), so the run pumps exactly once after
  // each node.
  surface.SaverForm = false;
  surface.OnPump = onNode;
  result.Run = BuildOnce(surface, surface, growth, settings);
  try {
    surface.SaveImage(path);
  } catch (const ESaveError& error) {
    result.Error = error.what();
  }
  return result;
}

}  // namespace quindle
