#include "tools/grow_image.h"

#include "scene/build_cycle.h"
#include "scene/offscreen.h"

namespace quindle {

std::string RenderRunToBmp(const std::string& path, int width, int height, const std::function<void()>& onNode) {
  OffscreenSurface surface(width, height);
  if (!surface.Ok()) return "cannot draw offscreen: " + surface.Error();
  // No saver window: black backdrop, and the run ends with its growth
  // (no save, hold or wipe of its own), so the run pumps exactly once after
  // each node.
  surface.SaverForm = false;
  surface.OnPump = onNode;
  BuildOnce(surface);
  try {
    surface.SaveImage(path);
  } catch (const ESaveError& error) {
    return error.what();
  }
  return {};
}

}  // namespace quindle
