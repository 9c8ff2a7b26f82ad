#include "tools/grow_image.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bmp/bmp_file.h"
#include "offscreen/offscreen.h"
#include "scene/build_cycle.h"
#include "scene/step_driver.h"

namespace quindle {

namespace fs = std::filesystem;

std::string FrameName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05d.bmp", i);
  return name;
}

namespace {

// The frames of one run, written after the steps that drew a node; the
// node count decides, so that a step that drew no node writes nothing.
class TFrameWriter {
 public:
  TFrameWriter(const std::string& dir, int every) : dir_(dir), every_(every < 1 ? 1 : every) {}

  // Makes the folder; false with error_ set when it cannot be used.
  bool Open() {
    if (dir_.empty()) {
      error_ = "no folder for the frames";
      return false;
    }
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (!fs::is_directory(dir_, ec)) {
      error_ = "cannot make the folder " + dir_.string() + " for the frames";
      return false;
    }
    if (fs::exists(dir_ / FrameName(1), ec)) {
      error_ = (dir_ / FrameName(1)).string() + " exists: the frames need a folder without earlier frames";
      return false;
    }
    return true;
  }

  // After a node: the picture when nodes is the next multiple of every.
  // False when it could not be written (error_ says which file).
  bool AfterNode(int nodes, TOffscreenSurface& surface) {
    if (!error_.empty() || nodes <= lastNodes_ || nodes % every_ != 0) return error_.empty();
    return Write(written_ + 1, nodes, surface);
  }

  // The finished picture, last; it replaces the frame of the last node.
  bool Finish(int nodes, TOffscreenSurface& surface) {
    if (!error_.empty()) return false;
    return Write(nodes == lastNodes_ && written_ > 0 ? written_ : written_ + 1, nodes, surface);
  }

  int Written() const { return written_; }
  const std::string& Error() const { return error_; }

 private:
  bool Write(int index, int nodes, TOffscreenSurface& surface) {
    const std::string path = (dir_ / FrameName(index)).string();
    if (!WriteBmpFile(path, surface.Picture())) {
      error_ = "cannot write the frame " + path;
      return false;
    }
    written_ = index;
    lastNodes_ = nodes;
    return true;
  }

  fs::path dir_;
  int every_;
  int written_ = 0;    // frames written so far, the last one's number
  int lastNodes_ = 0;  // the node count of the last frame written
  std::string error_;
};

}  // namespace

TImageRun RenderRun(const TImageOutputs& outputs, int width, int height, TGrowth& growth,
                    const TSceneSettings& settings, const std::function<void()>& onNode) {
  TImageRun result{};
  TOffscreenSurface surface(width, height);
  if (!surface.Ok()) {
    result.Error = "cannot draw offscreen: " + surface.Error();
    return result;
  }
  const bool frames = !outputs.FramesDir.empty();
  TFrameWriter writer(outputs.FramesDir, outputs.Every);
  if (frames && !writer.Open()) {
    result.Error = writer.Error();
    return result;
  }
  // No saver window: black backdrop, and the run ends with its growth (no
  // save, hold or wipe of its own). A frame that fails stops the run, as
  // input on a window would.
  TOffscreenPlatform platform;
  platform.OnStep = [&](TStepLane&, const TBuildStep& step) {
    if (!step.Drew) return;
    if (onNode) onNode();
    if (frames && !writer.AfterNode(growth.NodeCount(), surface)) platform.Stop = true;
  };
  result.Run = DriveOneRun(platform, surface, growth, settings, TRunStyle{});
  if (frames) {
    writer.Finish(growth.NodeCount(), surface);
    result.Frames = writer.Written();
    if (!writer.Error().empty()) {
      result.Error = writer.Error();
      return result;
    }
  }
  if (!outputs.Image.empty()) {
    try {
      surface.SaveImage(outputs.Image);
    } catch (const ESaveError& error) {
      result.Error = error.what();
    }
  }
  return result;
}

TImageRun RenderRunToBmp(const std::string& path, int width, int height, TGrowth& growth,
                         const TSceneSettings& settings, const std::function<void()>& onNode) {
  TImageOutputs outputs;
  outputs.Image = path;
  return RenderRun(outputs, width, height, growth, settings, onNode);
}

}  // namespace quindle
