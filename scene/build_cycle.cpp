#include "scene/build_cycle.h"

#include "scene/draw.h"
#include "scene/gl.h"
#include "scene/growth.h"
#include "scene/run.h"
#include "scene/scene_state.h"

namespace quindle {

namespace {

constexpr int HoldSteps = 50;            // 50 x 100 ms: five seconds
constexpr unsigned HoldStepMs = 100;
constexpr unsigned WipeStepMs = 1;

// The run's quadric: made at the start of the growth, deleted at its end,
// also when a pump or a draw throws.
class RunQuadric {
 public:
  explicit RunQuadric(bool wireframe) : quadric_(gluNewQuadric()) {
    if (quadric_) gluQuadricDrawStyle(quadric_, wireframe ? GLU_SILHOUETTE : GLU_FILL);
  }
  ~RunQuadric() { Delete(); }
  RunQuadric(const RunQuadric&) = delete;
  RunQuadric& operator=(const RunQuadric&) = delete;
  GLUquadric* Get() const { return quadric_; }
  void Delete() {
    if (quadric_) gluDeleteQuadric(quadric_);
    quadric_ = nullptr;
  }

 private:
  GLUquadric* quadric_;
};

void Grow(BuildSurface& surface, TGrowth& growth, const TRunValues& run, const TSceneSettings& settings,
          GLUquadric* quadric) {
  // The end conditions are tested only after a node has been drawn, so the
  // body runs at least once.
  TTurn turn{};
  for (;;) {
    if (!GrowNextNode(growth, settings, turn)) return;
    const TNode& newest = growth.Newest();
    glPushMatrix();
    glTranslated(newest.X, newest.Y, newest.Z);
    DrawNode(quadric, newest, run, settings, turn);
    glPopMatrix();
    DrawLinks(quadric, growth, run, settings);
    glFlush();  // the node shows at once
    surface.Present();
    surface.PumpMessages();
    if (growth.NodeCount() == run.TargetCount || surface.StopRequested() || surface.RestartRequested()) return;
  }
}

// Saves the finished picture at the first path that takes it and makes that
// file the wallpaper. Throws the last path's ESaveError when none does.
void SaveWallpaper(BuildSurface& surface) {
  ESaveError last("no folder to save the wallpaper picture in");
  for (const std::string& path : surface.WallpaperPaths()) {
    try {
      surface.SaveImage(path);
    } catch (const ESaveError& error) {
      last = error;
      continue;
    }
    surface.SetWallpaper(path);
    return;
  }
  throw last;
}

}  // namespace

unsigned BuildSurface::DrawBuffer() { return GL_FRONT; }

TRunValues BuildOnce(BuildSurface& surface, TGrowth& growth, const TSceneSettings& settings) {
  surface.ClearRestartRequest();
  const TRunValues run = BeginRun(growth, settings);

  glDrawBuffer(surface.DrawBuffer());  // GL_FRONT unless the surface keeps a back buffer
  SetupProjection(surface.Width(), surface.Height());
  SetupCamera(run);
  SetupSceneState(surface, settings, run.Diagonal);
  glViewport(0, 0, static_cast<GLsizei>(surface.Width()), static_cast<GLsizei>(surface.Height()));

  {
    RunQuadric quadric(settings.Wireframe);
    Grow(surface, growth, run, settings, quadric.Get());
  }

  if (surface.RestartRequested()) return run;

  if (surface.SaverFormExists() && !surface.StopRequested() && settings.SaveWallpaper) SaveWallpaper(surface);

  if (surface.SaverFormExists()) {
    for (int step = 0; step < HoldSteps; ++step) {
      if (surface.StopRequested()) break;
      surface.PumpMessages();
      surface.Sleep(HoldStepMs);
    }
  }

  if (!surface.StopRequested() && surface.SaverFormExists()) WipeScreen(surface, settings.ClearScreen);
  return run;
}

void WipeScreen(BuildSurface& surface, bool clearScreen) {
  const auto width = static_cast<int>(surface.Width());
  const auto height = static_cast<long long>(surface.Height());
  // Rows count from 0 at the top; B is the first odd row at or below the
  // lower edge. Rows outside the surface change nothing.
  const long long first_bottom = height % 2 == 0 ? height + 1 : height;
  for (long long i = 0; i <= height / 2; ++i) {
    surface.PumpMessages();
    if (surface.StopRequested()) return;
    const auto top = static_cast<int>(2 * i);
    const auto bottom = static_cast<int>(first_bottom - 2 * i);
    if (clearScreen) {
      surface.DrawBlackLine(0, width, top);
      surface.DrawBlackLine(0, width, bottom);
    } else {
      surface.CopyFromSnapshot(0, top, width, top + 1);
      surface.CopyFromSnapshot(0, bottom, width, bottom + 1);
    }
    surface.Sleep(WipeStepMs);
  }
}

}  // namespace quindle
