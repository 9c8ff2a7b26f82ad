// How fast a run draws, at the saver's default settings on a 1024x768
// offscreen surface (OSMesa, llvmpipe):
//   BM_Run              whole runs through the step driver: generator and drawing;
//   BM_Generator        the same placements without any drawing;
//   BM_DrawRecorded     DrawNode and DrawLinks replaying a recorded run,
//                       without the generator;
//   BM_BareLoop         the same OpenGL and GLU calls for the same shapes,
//                       written out with nothing of the saver's code around them.
// Each reports nodes per second; the argument is the box's count per axis.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "scene/build_cycle.h"
#include "scene/draw.h"
#include "scene/gl.h"
#include "scene/growth.h"
#include "offscreen/offscreen.h"
#include "scene/random.h"
#include "scene/run.h"
#include "scene/scene_settings.h"
#include "scene/scene_state.h"
#include "settings/config_record.h"

namespace quindle {
namespace {

constexpr int Width = 1024, Height = 768;

struct Placed {
  TNode node;
  std::vector<std::int32_t> neighbours;
};

TGrowth& Growth() {
  static TGrowth growth;
  return growth;
}

TSceneSettings UseDefaults(int count) {
  ResetConfiguration();
  Config.XCount = Config.YCount = Config.ZCount = static_cast<std::uint8_t>(count);
  RandomSetState(RandomInitialState);
  return Bounded(Config);
}

// The placements of one run, as the generator makes them, and its values.
std::vector<Placed> Record(int count, TRunValues& values) {
  const TSceneSettings settings = UseDefaults(count);
  TGrowth& g = Growth();
  values = BeginRun(g, settings);
  std::vector<Placed> run;
  while (g.NodeCount() < values.TargetCount && g.PlaceNextNode()) run.push_back({g.Newest(), g.Neighbours()});
  return run;
}

TOffscreenSurface& Surface() {
  static TOffscreenSurface surface(Width, Height);
  return surface;
}

// Projection, camera and scene state as at the start of the recorded run;
// the same camera tilt every time, so every pass covers the same pixels.
void SetUpScene(const TRunValues& values, const TSceneSettings& settings) {
  glDrawBuffer(GL_FRONT);
  SetupProjection(Width, Height);
  SetupCamera(values);
  SetupSceneState(Surface(), settings, values.Diagonal);
  glViewport(0, 0, Width, Height);
}

void BM_Run(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::int64_t nodes = 0;
  for (auto _ : state) {
    TOffscreenPlatform platform;  // the preview's kind of run: no save, hold or wipe
    DriveOneRun(platform, Surface(), Growth(), UseDefaults(count), TRunStyle{});
    glFinish();
    nodes += Growth().NodeCount();
  }
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
  state.counters["nodes"] = Growth().NodeCount();
}

void BM_Generator(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::int64_t nodes = 0;
  TGrowth& g = Growth();
  for (auto _ : state) {
    const int target = BeginRun(g, UseDefaults(count)).TargetCount;
    while (g.NodeCount() < target && g.PlaceNextNode()) {
    }
    nodes += g.NodeCount();
  }
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

void BM_DrawRecorded(benchmark::State& state) {
  TRunValues values{};
  const std::vector<Placed> run = Record(static_cast<int>(state.range(0)), values);
  const TSceneSettings settings = Bounded(Config);
  TGrowth& g = Growth();
  const TTurn turn{};
  std::int64_t nodes = 0;
  for (auto _ : state) {
    SetUpScene(values, settings);
    GLUquadric* quadric = gluNewQuadric();
    gluQuadricDrawStyle(quadric, GLU_FILL);
    g.Reset();
    for (const Placed& p : run) {
      g.AddNode(p.node.X, p.node.Y, p.node.Z, p.node.Color, p.neighbours);
      glPushMatrix();
      glTranslated(p.node.X, p.node.Y, p.node.Z);
      DrawNode(quadric, g.Newest(), values, settings, turn);
      glPopMatrix();
      DrawLinks(quadric, g, values, settings);
      glFlush();
    }
    gluDeleteQuadric(quadric);
    glFinish();
    nodes += static_cast<std::int64_t>(run.size());
  }
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

void BM_BareLoop(benchmark::State& state) {
  TRunValues values{};
  const std::vector<Placed> run = Record(static_cast<int>(state.range(0)), values);
  const TSceneSettings settings = Bounded(Config);
  const double s = defaults::NodeSize;
  const int n = defaults::DetailLevel;
  const double degrees = 180.0 / 3.14159265358979323846;
  std::int64_t nodes = 0;
  for (auto _ : state) {
    SetUpScene(values, settings);
    GLUquadric* quadric = gluNewQuadric();
    gluQuadricDrawStyle(quadric, GLU_FILL);
    for (std::size_t i = 0; i < run.size(); ++i) {
      const TNode& v = run[i].node;
      glPushMatrix();
      glTranslated(v.X, v.Y, v.Z);
      glColor3ub(static_cast<GLubyte>(v.Color), static_cast<GLubyte>(v.Color >> 8), static_cast<GLubyte>(v.Color >> 16));
      glPushMatrix();
      gluSphere(quadric, s, n, n);
      glPopMatrix();
      glPopMatrix();
      glColor3d(0.6, 0.6, 0.6);
      for (const std::int32_t k : run[i].neighbours) {
        const TNode& l = run[static_cast<std::size_t>(k) - 1].node;
        const double dx = v.X - l.X, dy = v.Y - l.Y, dz = v.Z - l.Z;
        const double h = std::sqrt(dx * dx + dy * dy);
        glPushMatrix();
        glTranslated(l.X, l.Y, l.Z);
        glRotated(std::atan2(dy, dx) * degrees, 0, 0, 1);
        glRotated(90 - std::atan2(dz, h) * degrees, 0, 1, 0);
        gluCylinder(quadric, 0.04, 0.04, std::sqrt(dx * dx + dy * dy + dz * dz), n, 1);
        glPopMatrix();
      }
      glFlush();
    }
    gluDeleteQuadric(quadric);
    glFinish();
    nodes += static_cast<std::int64_t>(run.size());
  }
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Run)->Arg(15)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Generator)->Arg(15)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DrawRecorded)->Arg(15)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareLoop)->Arg(15)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Run)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Generator)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DrawRecorded)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BareLoop)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace quindle

BENCHMARK_MAIN();
