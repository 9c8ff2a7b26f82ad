#include "scene/build_cycle.h"

#include "scene/draw.h"
#include "scene/flags.h"
#include "scene/gl.h"
#include "scene/growth.h"
#include "scene/run_values.h"
#include "scene/scene_state.h"
#include "settings/config_record.h"

namespace quindle {

std::uint32_t SurfaceWidth = 0;
std::uint32_t SurfaceHeight = 0;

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

void Grow(BuildSurface& surface, GLUquadric* quadric) {
  // The end conditions are tested only after a node has been drawn, so the
  // body runs at least once.
  for (;;) {
    if (!PlaceNextNode()) return;
    const TNode& newest = Nodes[NodeCount];
    glPushMatrix();
    glTranslated(newest.X, newest.Y, newest.Z);
    DrawNode(quadric);
    glPopMatrix();
    DrawLinks(quadric);
    glFlush();  // the node shows at once
    surface.Present();
    surface.PumpMessages();
    if (NodeCount == TargetCount || StopRequested || RestartRequested) return;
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

void BuildOnce(BuildSurface& surface) {
  BeginRun();
  const TSceneSettings settings = Settings();

  glDrawBuffer(surface.DrawBuffer());  // GL_FRONT unless the surface keeps a back buffer
  SetupProjection();
  SetupCamera();
  SetupSceneState(surface);
  glViewport(0, 0, static_cast<GLsizei>(SurfaceWidth), static_cast<GLsizei>(SurfaceHeight));

  {
    RunQuadric quadric(settings.Wireframe);
    Grow(surface, quadric.Get());
  }

  if (RestartRequested) return;

  if (surface.SaverFormExists() && !StopRequested && settings.SaveWallpaper) SaveWallpaper(surface);

  if (surface.SaverFormExists()) {
    for (int step = 0; step < HoldSteps; ++step) {
      if (StopRequested) break;
      surface.PumpMessages();
      surface.Sleep(HoldStepMs);
    }
  }

  if (!StopRequested && surface.SaverFormExists()) WipeScreen(surface);
}

void WipeScreen(BuildSurface& surface) {
  const bool clearScreen = Settings().ClearScreen;
  const auto width = static_cast<int>(SurfaceWidth);
  const auto height = static_cast<long long>(SurfaceHeight);
  // Rows count from 0 at the top; B is the first odd row at or below the
  // lower edge. Rows outside the surface change nothing.
  const long long first_bottom = height % 2 == 0 ? height + 1 : height;
  for (long long i = 0; i <= height / 2; ++i) {
    surface.PumpMessages();
    if (StopRequested) return;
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
