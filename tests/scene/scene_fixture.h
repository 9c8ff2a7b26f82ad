// A small scene on an offscreen surface: the state of every unit back at its
// start, a 3 x 3 x 3 box (so a grid unit is many pixels wide), and helpers to
// place nodes by hand and to project model points onto the surface.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "scene/draw.h"
#include "scene/gl.h"
#include "scene/growth.h"
#include "offscreen/offscreen.h"
#include "scene/random.h"
#include "scene/run.h"
#include "scene/scene_settings.h"
#include "scene/scene_state.h"
#include "settings/config_record.h"
#include "tests/support/program_state.h"

namespace quindle::test {

struct Rgb {
  int r, g, b;
  int Max() const { return std::max(r, std::max(g, b)); }
};

inline Rgb ToRgb(ColorRef c) {
  return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

inline ColorRef MakeColor(int r, int g, int b) {
  return static_cast<ColorRef>(r) | (static_cast<ColorRef>(g) << 8) | (static_cast<ColorRef>(b) << 16);
}

class SceneTest : public ::testing::Test {
 protected:
  static constexpr int Width = 200, Height = 120;

  explicit SceneTest(int width = Width, int height = Height) : surface(width, height) {}

  void SetUp() override {
    ResetProgramState();
    Config.XCount = Config.YCount = Config.ZCount = 3;
    Config.DetailLevel = 24;
    ASSERT_TRUE(surface.Ok()) << surface.Error();
    run.Diagonal = std::sqrt(27.0);
  }

  // The settings as a run is handed them: Config, bounded.
  TSceneSettings S() const { return Bounded(Config); }

  // The scene state of a run under a camera without the random tilt:
  // straight down the -z axis at the run's distance.
  void SetUpScene() {
    glDrawBuffer(GL_FRONT);
    SetupProjection(surface.Width(), surface.Height());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0, 0, -CameraDistance());
    SetupSceneState(surface, S(), run.Diagonal);
    glViewport(0, 0, static_cast<GLsizei>(surface.Width()), static_cast<GLsizei>(surface.Height()));
  }

  // A run of the generator on the fixture's settings, for nodes it places.
  void StartGrowth() { growth.StartRun({S(), run.RunGridType, run.Diagonal, 0, 0}); }

  double CameraDistance() const { return run.Diagonal / 2 + 1; }

  // Pixels per grid unit at eye distance depth.
  double PixelsPerUnit(double depth) const { return surface.Height() / 2.0 * 1.5 / depth; }

  // Appends a node to the store, linked to links; returns its index.
  std::int32_t AddNode(double x, double y, double z, ColorRef color, std::vector<std::int32_t> links = {}) {
    return growth.AddNode(x, y, z, color, std::move(links));
  }

  // The newest node's shape, about the current origin.
  void DrawNewest(GLUquadric* quadric) { DrawNode(quadric, growth.Newest(), run, S(), turn); }

  // The newest node drawn as the build cycle draws it.
  void DrawNewestNode(GLUquadric* quadric) {
    glPushMatrix();
    glTranslated(growth.Newest().X, growth.Newest().Y, growth.Newest().Z);
    DrawNewest(quadric);
    glPopMatrix();
  }

  void DrawNewestLinks(GLUquadric* quadric) { DrawLinks(quadric, growth, run, S()); }

  // Window position (x right, y down, pixel units) of a model point under
  // the current matrices.
  void Project(double x, double y, double z, double& wx, double& wy) {
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble px, py, pz;
    gluProject(x, y, z, model, projection, viewport, &px, &py, &pz);
    wx = px;
    wy = surface.Height() - py;
  }

  Rgb At(double wx, double wy) { return ToRgb(surface.Pixel(static_cast<int>(wx), static_cast<int>(wy))); }

  TOffscreenSurface surface;
  TGrowth growth;
  TRunValues run{};  // the run's values, as a test sets them
  TTurn turn{};      // the newest node's turn
};

// A quadric with the run's draw style, deleted at the end of the scope.
struct Quadric {
  explicit Quadric(bool wireframe = false) : q(gluNewQuadric()) {
    gluQuadricDrawStyle(q, wireframe ? GLU_SILHOUETTE : GLU_FILL);
  }
  ~Quadric() { gluDeleteQuadric(q); }
  GLUquadric* q;
};

}  // namespace quindle::test
