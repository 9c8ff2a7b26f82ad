// A small scene on an offscreen surface: the state of every unit back at its
// start, a 3 x 3 x 3 box (so a grid unit is many pixels wide), and helpers to
// place nodes by hand and to project model points onto the surface.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/draw.h"
#include "scene/flags.h"
#include "scene/gl.h"
#include "scene/growth.h"
#include "scene/offscreen.h"
#include "scene/random.h"
#include "scene/run_values.h"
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
    Diagonal = std::sqrt(27.0);
  }

  // The scene state of a run under a camera without the random tilt:
  // straight down the -z axis at the run's distance.
  void SetUpScene() {
    glDrawBuffer(GL_FRONT);
    SetupProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0, 0, -CameraDistance());
    SetupSceneState(surface);
    glViewport(0, 0, surface.Width(), surface.Height());
  }

  double CameraDistance() const { return Diagonal / 2 + 1; }

  // Pixels per grid unit at eye distance depth.
  double PixelsPerUnit(double depth) const { return surface.Height() / 2.0 * 1.5 / depth; }

  // Appends a node to the store; returns its index.
  std::int32_t AddNode(double x, double y, double z, ColorRef color) {
    ++NodeCount;
    Nodes[NodeCount].X = x;
    Nodes[NodeCount].Y = y;
    Nodes[NodeCount].Z = z;
    Nodes[NodeCount].Color = color;
    return NodeCount;
  }

  // The newest node drawn as the build cycle draws it.
  void DrawNewestNode(GLUquadric* quadric) {
    glPushMatrix();
    glTranslated(Nodes[NodeCount].X, Nodes[NodeCount].Y, Nodes[NodeCount].Z);
    DrawNode(quadric);
    glPopMatrix();
  }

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

  OffscreenSurface surface;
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
