// Node and link drawing, and the projection, camera and scene state they
// are drawn under: real OpenGL on an offscreen surface, pixels read back.
#include <array>
#include <cmath>

#include "scene/kinds.h"
#include "tests/scene/scene_fixture.h"

namespace quindle::test {
namespace {


// Lambert with the scene's constants: model ambient 0.21, light diffuse 0.7
// from the direction (100, 200, 300) in eye space (the camera has no tilt).
int LitChannel(int channel, double nx, double ny, double nz) {
  const double len = std::sqrt(100.0 * 100 + 200.0 * 200 + 300.0 * 300);
  const double ndotl = std::max(0.0, (nx * 100 + ny * 200 + nz * 300) / len);
  return static_cast<int>(std::lround(channel * (0.21 + 0.7 * ndotl)));
}

using DrawTest = SceneTest;

TEST_F(DrawTest, ModelOriginLandsOnTheCentreAtTheCameraDistance) {
  Config.NodeSize = 0.04;
  run.RunNodesType = nodes::Cube;
  SetUpScene();
  Quadric quadric;
  // One grid unit spans PixelsPerUnit pixels at the camera distance, the
  // same across as up: pixels are square.
  const double k = PixelsPerUnit(CameraDistance());
  const struct {
    double x, y;   // model
    double wx, wy;  // expected window position of the centre
  } cases[] = {
      {0, 0, Width / 2.0, Height / 2.0},
      {1, 0, Width / 2.0 + k, Height / 2.0},
      {0, 1, Width / 2.0, Height / 2.0 - k},  // model y points up the screen
      {-2, -1, Width / 2.0 - 2 * k, Height / 2.0 + k},
  };
  for (const auto& c : cases) {
    AddNode(c.x, c.y, 0, MakeColor(255, 255, 255));
    DrawNewestNode(quadric.q);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "node at " << c.x << ", " << c.y);
    EXPECT_GT(At(c.wx - 0.5, c.wy - 0.5).Max(), 100);
    EXPECT_GT(At(c.wx + 0.5, c.wy + 0.5).Max(), 100);
    EXPECT_EQ(At(c.wx + 4, c.wy).Max(), 0);
    EXPECT_EQ(At(c.wx, c.wy - 4).Max(), 0);
  }
}

TEST_F(DrawTest, FrustumHasTheNearAndFarPlanesAndTheSurfaceAspect) {
  SetupProjection(surface.Width(), surface.Height());
  GLdouble m[16];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  const double aspect = static_cast<double>(Width) / Height;
  const double n = 1.5, f = 50.0;
  // OpenGL keeps its matrices in single precision.
  EXPECT_NEAR(m[0], n / aspect, 1e-6);
  EXPECT_NEAR(m[5], n, 1e-6);
  EXPECT_NEAR(m[10], -(f + n) / (f - n), 1e-6);
  EXPECT_NEAR(m[14], -2 * f * n / (f - n), 1e-6);
  EXPECT_NEAR(m[11], -1, 1e-6);
}

// The camera draws three reals and an angle, in that order, and turns about
// (r3, r2, r1) after moving back: the model origin stays on the line of sight.
TEST_F(DrawTest, CameraTiltUsesTheDrawsInOrderAndKeepsTheOriginCentred) {
  for (const std::uint64_t seed : {1ULL, 77ULL, 123456789ULL}) {
    SCOPED_TRACE(seed);
    RandomSeed(seed);
    const double r1 = RandomReal(), r2 = RandomReal(), r3 = RandomReal();
    const int angle = RandomInt(180) - 90;
    ASSERT_GE(angle, -90);
    ASSERT_LE(angle, 89);

    RandomSeed(seed);
    run.CameraTilt = DrawCameraTilt();
    SetupCamera(run);
    GLdouble actual[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, actual);

    glLoadIdentity();
    glTranslated(0, 0, -CameraDistance());
    glRotated(angle, r3, r2, r1);
    GLdouble expected[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, expected);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << i;
    // The origin's eye position: straight ahead at the camera distance.
    EXPECT_NEAR(actual[12], 0, 1e-6);
    EXPECT_NEAR(actual[13], 0, 1e-6);
    EXPECT_NEAR(actual[14], -CameraDistance(), 1e-6);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
  }
}

// Each face of the cube in turn is turned to the viewer: it must be drawn
// (counter-clockwise from outside, so not culled) and lit as a face whose
// normal points at the viewer (outward normal), in the node's colour.
TEST_F(DrawTest, CubeFacesAreLitFromOutsideAndBackFacesCulled) {
  Config.NodeSize = 0.6;
  run.RunNodesType = nodes::Cube;
  const ColorRef color = MakeColor(200, 100, 50);
  const struct {
    const char* face;
    double angle, ax, ay, az;
  } turns[] = {
      {"z = z1", 0, 0, 1, 0},  {"x = x0", 90, 0, 1, 0},   {"x = x1", -90, 0, 1, 0},
      {"z = z0", 180, 0, 1, 0}, {"y = y1", 90, 1, 0, 0}, {"y = y0", -90, 1, 0, 0},
  };
  for (const auto& t : turns) {
    SCOPED_TRACE(t.face);
    growth.Reset();
    SetUpScene();
    AddNode(0, 0, 0, color);
    Quadric quadric;
    glPushMatrix();
    glRotated(t.angle, t.ax, t.ay, t.az);
    DrawNewest(quadric.q);
    glPopMatrix();
    const Rgb centre = At(Width / 2, Height / 2);
    EXPECT_NEAR(centre.r, LitChannel(200, 0, 0, 1), 4);
    EXPECT_NEAR(centre.g, LitChannel(100, 0, 0, 1), 4);
    EXPECT_NEAR(centre.b, LitChannel(50, 0, 0, 1), 4);
  }
}

// Seen from a corner, three faces show with three different shades, each as
// its own outward normal says.
TEST_F(DrawTest, CubeSeenFromACornerShowsThreeFacesShadedByTheirNormals) {
  Config.NodeSize = 0.8;
  run.RunNodesType = nodes::Cube;
  SetUpScene();
  AddNode(0, 0, 0, MakeColor(255, 255, 255));
  Quadric quadric;
  glPushMatrix();
  glRotated(30, 1, 0, 0);   // +y face tilts towards the viewer
  glRotated(-40, 0, 1, 0);  // +x face turns towards the viewer
  GLdouble m[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, m);
  DrawNewest(quadric.q);
  // Sample each face at its centre.
  const double s = Config.NodeSize;
  const struct {
    double x, y, z;  // face centre and outward normal direction
  } faces[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& f : faces) {
    SCOPED_TRACE(testing::Message() << "face " << f.x << f.y << f.z);
    double wx, wy;
    Project(f.x * s, f.y * s, f.z * s, wx, wy);
    // Eye-space normal: the model-view's rotation applied to the normal.
    const double nx = m[0] * f.x + m[4] * f.y + m[8] * f.z;
    const double ny = m[1] * f.x + m[5] * f.y + m[9] * f.z;
    const double nz = m[2] * f.x + m[6] * f.y + m[10] * f.z;
    EXPECT_NEAR(At(wx, wy).g, LitChannel(255, nx, ny, nz), 5);
  }
  glPopMatrix();
}

TEST_F(DrawTest, EveryShapeSitsOnItsNodeAndRandomOrientationKeepsItCentred) {
  Config.NodeSize = 0.5;
  for (const bool random : {false, true}) {
    for (const TShapeDrawing& shape : ShapeDrawing) {
      if (shape.Draw == nullptr) continue;  // "None" shows nothing to sit anywhere
      SCOPED_TRACE(testing::Message() << NodeShapes.Find(shape.Code)->Label << (random ? " turned" : ""));
      Config.RandomOrientation = random;
      run.RunNodesType = shape.Code;
      growth.Reset();
      SetUpScene();
      AddNode(0.5, -0.5, 0, MakeColor(0, 255, 0));
      Quadric quadric;
      GLdouble before[16];
      glGetDoublev(GL_MODELVIEW_MATRIX, before);
      DrawNewestNode(quadric.q);
      GLdouble after[16];
      glGetDoublev(GL_MODELVIEW_MATRIX, after);
      for (int i = 0; i < 16; ++i) EXPECT_EQ(before[i], after[i]) << "model-view restored, " << i;
      double wx, wy;
      Project(0.5, -0.5, 0, wx, wy);
      // Every shape covers its centre from any side (the dual cone seen
      // along its axis shows its open base as a ring around the centre).
      int lit = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) lit += At(wx + dx, wy + dy).g > 20;
      EXPECT_GT(lit, 0);
      // Nothing lies farther out than the corner of the cube, s * sqrt(3).
      const double reach = 0.5 * std::sqrt(3.0) * PixelsPerUnit(CameraDistance() - 0.9) + 3;
      for (const auto& d : std::array<std::array<double, 2>, 4>{{{reach, 0}, {-reach, 0}, {0, reach}, {0, -reach}}})
        EXPECT_EQ(At(wx + d[0], wy + d[1]).Max(), 0);
    }
  }
}

// Each shape seen from the side (model z up the screen), probed at points
// of the xz plane in units of s: inside the shape lit, outside dark.
TEST_F(DrawTest, ShapesHaveTheirSizesAndProfiles) {
  Config.NodeSize = 0.8;
  const double s = 0.8;
  const struct {
    int shape;
    double x, z;
    bool lit;
  } probes[] = {
      {nodes::Sphere, 0, 0.8, true},    {nodes::Sphere, 0, 1.15, false},   {nodes::Sphere, 0.75, 0.75, false},
      {nodes::Cube, 0.9, 0.9, true},    {nodes::Cube, 0, 1.4, false},      {nodes::Cube, 1.4, 0, false},
      {nodes::Cylinder, 0.9, 0.9, true}, {nodes::Cylinder, 0.9, -0.9, true}, {nodes::Cylinder, 0, 1.4, false},
      {nodes::DualCone, 0, 0.9, true},  {nodes::DualCone, 0, -0.9, true},  {nodes::DualCone, 0.7, 0.7, false},
      {nodes::DualCone, 0.9, 0, true},  {nodes::DualCone, 0, 1.4, false},
  };
  for (const auto& p : probes) {
    SCOPED_TRACE(testing::Message() << "shape " << p.shape << " at x " << p.x << ", z " << p.z);
    run.RunNodesType = static_cast<std::uint8_t>(p.shape);
    growth.Reset();
    SetUpScene();
    glRotated(-90, 1, 0, 0);
    AddNode(0, 0, 0, MakeColor(255, 255, 255));
    Quadric quadric;
    DrawNewestNode(quadric.q);
    double wx, wy;
    Project(p.x * s, 0, p.z * s, wx, wy);
    if (p.lit)
      EXPECT_GT(At(wx, wy).Max(), 20);
    else
      EXPECT_EQ(At(wx, wy).Max(), 0);
  }
}

// The random orientation is the rotation by a = RandomInt(360) - 180 about
// (r3, r2, r1) of the first three reals drawn.
TEST_F(DrawTest, RandomOrientationTurnsAboutTheAxisOfTheDraws) {
  Config.NodeSize = 0.8;
  Config.RandomOrientation = 1;
  run.RunNodesType = nodes::Cube;
  for (const std::uint64_t seed : {3ULL, 99ULL}) {
    SCOPED_TRACE(seed);
    growth.Reset();
    SetUpScene();
    AddNode(0, 0, 0, MakeColor(255, 255, 255));
    RandomSeed(seed);
    turn = DrawNodeTurn();
    Quadric quadric;
    DrawNewest(quadric.q);
    const quindle::TBmpImage drawn = surface.Picture();

    SetUpScene();
    RandomSeed(seed);
    const double r1 = RandomReal(), r2 = RandomReal(), r3 = RandomReal();
    const int a = RandomInt(360) - 180;
    SetColor(MakeColor(255, 255, 255));
    glPushMatrix();
    glRotated(a, r3, r2, r1);
    DrawBox(Point3D(-0.8, -0.8, -0.8), Point3D(0.8, 0.8, 0.8));
    glPopMatrix();
    EXPECT_TRUE(drawn.Bgr == surface.Picture().Bgr);
  }
}

// The random rotation is drawn with every node, after the generator's
// draws, for every shape, "None" included, so the shared sequence does not
// depend on the shape; the drawing itself draws nothing.
TEST_F(DrawTest, RandomOrientationDrawsFourNumbersForEveryShape) {
  for (const bool random : {false, true}) {
    Config.RandomOrientation = random;
    for (const TKind& shape : NodeShapes) {
      SCOPED_TRACE(testing::Message() << shape.Label << (random ? " turned" : ""));
      run.RunNodesType = shape.Code;
      StartGrowth();
      RandomSeed(5);
      ASSERT_TRUE(GrowNextNode(growth, S(), turn));
      Quadric quadric;
      DrawNewest(quadric.q);
      const std::uint64_t after = RandomState();
      StartGrowth();
      RandomSeed(5);
      ASSERT_TRUE(growth.PlaceNextNode());
      if (random)
        for (int i = 0; i < 4; ++i) RandomReal();
      EXPECT_EQ(after, RandomState());
    }
  }
}

TEST_F(DrawTest, NodeSizeZeroShowsNothing) {
  Config.NodeSize = 0;
  SetUpScene();
  Quadric quadric;
  for (const TKind& shape : NodeShapes) {
    run.RunNodesType = shape.Code;
    AddNode(0, 0, 0, MakeColor(255, 255, 255));
    DrawNewestNode(quadric.q);
  }
  const quindle::TBmpImage picture = surface.Picture();
  for (const std::uint8_t v : picture.Bgr) ASSERT_EQ(v, 0);
}

// Wire links: unlit lines from the new node's centre, in its colour, to the
// neighbour's, in the neighbour's; under flat shading the neighbour's colour
// throughout.
TEST_F(DrawTest, WireLinksCarryTheEndColoursAndAreUnlit) {
  const ColorRef red = MakeColor(255, 0, 0), blue = MakeColor(0, 0, 255);
  for (const bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "flat" : "smooth");
    Config.FlatShading = flat;
    growth.Reset();
    SetUpScene();
    run.RunLinksType = links::Wire;
    // On a pixel row's centre, so the 1.5 pixel wide line covers it fully.
    const double y = 0.5 / PixelsPerUnit(CameraDistance());
    AddNode(-2, y, 0, red);
    AddNode(2, y, 0, blue, {1});
    Quadric quadric;
    DrawNewestLinks(quadric.q);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));

    double lx, ly, nx, ny;
    Project(-2, y, 0, lx, ly);
    Project(2, y, 0, nx, ny);
    const Rgb nearNew = At(nx + (lx - nx) * 0.1, ny);
    const Rgb nearOld = At(nx + (lx - nx) * 0.9, ny);
    const Rgb middle = At((lx + nx) / 2, ny);
    EXPECT_GT(nearOld.r, 220);  // full colour: lighting was off
    EXPECT_LT(nearOld.b, 35);
    if (flat) {
      EXPECT_GT(nearNew.r, 220);
      EXPECT_LT(nearNew.b, 35);
    } else {
      EXPECT_GT(nearNew.b, 220);
      EXPECT_LT(nearNew.r, 35);
      EXPECT_NEAR(middle.r, 128, 12);
      EXPECT_NEAR(middle.b, 128, 12);
    }
    EXPECT_EQ(At(lx + 10, ly - 6).Max(), 0);  // nothing beside the line
  }
}

TEST_F(DrawTest, WireLinksWithNoNeighboursDrawNothingAndLeaveLightingOn) {
  SetUpScene();
  run.RunLinksType = links::Wire;
  AddNode(0, 0, 0, MakeColor(255, 255, 255));  // no links
  Quadric quadric;
  DrawNewestLinks(quadric.q);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(At(Width / 2, Height / 2).Max(), 0);
}

class RodTest : public SceneTest {
 protected:
  RodTest() : SceneTest(240, 240) {}
};

// A rod starts at the neighbour's centre and ends at the new node's, in
// every direction (vertical ones too, where atan2(0, 0) = 0), grey whatever
// the nodes' colours; nothing lies beside it or past either end. Rods along
// the model's z axis are looked at from the side: the model is turned so
// that its z axis points up the screen.
TEST_F(RodTest, RodJoinsTheTwoNodeCentres) {
  const struct {
    const char* name;
    TPoint3D from, to;  // neighbour L, new node N
    bool zUp;
  } rods[] = {
      {"along +x", {-1, 0, 0}, {1, 0, 0}, false},
      {"along -x", {1, 0.3, 0}, {-1, 0.3, 0}, false},
      {"along +y", {0, -1, 0}, {0, 1, 0}, false},
      {"slanted", {-1, -0.5, 0.3}, {1, 0.7, -0.2}, false},
      {"vertical, new node above", {0.2, 0.2, -1}, {0.2, 0.2, 1}, true},
      {"vertical, new node below", {-0.2, 0.2, 1}, {-0.2, 0.2, -1}, true},
      {"steep", {-0.3, 0.1, -1}, {0.3, -0.2, 1}, true},
  };
  for (const auto& rod : rods) {
    SCOPED_TRACE(rod.name);
    growth.Reset();
    SetUpScene();
    if (rod.zUp) glRotated(-90, 1, 0, 0);
    run.RunLinksType = links::Cylinder;
    AddNode(rod.from.X, rod.from.Y, rod.from.Z, MakeColor(255, 0, 0));
    AddNode(rod.to.X, rod.to.Y, rod.to.Z, MakeColor(0, 0, 255), {1});
    Quadric quadric;
    DrawNewestLinks(quadric.q);
    double lx, ly, nx, ny;
    Project(rod.from.X, rod.from.Y, rod.from.Z, lx, ly);
    Project(rod.to.X, rod.to.Y, rod.to.Z, nx, ny);
    const double dx = nx - lx, dy = ny - ly, len = std::hypot(dx, dy);
    ASSERT_GT(len, 40);
    for (const double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
      SCOPED_TRACE(t);
      const Rgb on = At(lx + dx * t, ly + dy * t);
      EXPECT_GT(on.Max(), 30);
      EXPECT_NEAR(on.r, on.g, 3);  // grey, not the nodes' colours
      EXPECT_NEAR(on.g, on.b, 3);
      const double px = -dy / len * 9, py = dx / len * 9;  // 9 pixels aside
      EXPECT_EQ(At(lx + dx * t + px, ly + dy * t + py).Max(), 0);
      EXPECT_EQ(At(lx + dx * t - px, ly + dy * t - py).Max(), 0);
    }
    for (const double t : {-0.15, 1.15}) EXPECT_EQ(At(lx + dx * t, ly + dy * t).Max(), 0) << t;
  }
}

TEST_F(RodTest, EveryNeighbourGetsARod) {
  SetUpScene();
  run.RunLinksType = links::Cylinder;
  AddNode(-1, 0, 0, 0);
  AddNode(0, -1, 0, 0);
  AddNode(1, 1, 0, 0);
  AddNode(0, 0, 0, 0, {1, 2, 3});
  Quadric quadric;
  DrawNewestLinks(quadric.q);
  for (const auto& end : std::array<std::array<double, 2>, 3>{{{-1, 0}, {0, -1}, {1, 1}}}) {
    double wx, wy;
    Project(end[0] * 0.6, end[1] * 0.6, 0, wx, wy);
    EXPECT_GT(At(wx, wy).Max(), 30) << end[0] << ", " << end[1];
  }
}

// Wireframe: quads and disks as outlines, so a face seen head-on is dark in
// its middle and lit along its edge; solid draws fill the middle.
TEST_F(DrawTest, WireframeDrawsOutlinesNotFilledFaces) {
  Config.NodeSize = 0.6;
  for (const int shape : {nodes::Cube, nodes::Cylinder}) {
    for (const bool wireframe : {false, true}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << (wireframe ? " wireframe" : " solid"));
      Config.Wireframe = wireframe;
      run.RunNodesType = static_cast<std::uint8_t>(shape);
      growth.Reset();
      SetUpScene();
      AddNode(0, 0, 0, MakeColor(255, 255, 255));
      Quadric quadric(wireframe);
      DrawNewestNode(quadric.q);
      const double edge = 0.6 * PixelsPerUnit(CameraDistance() - 0.6);  // front face's half width
      const Rgb centre = At(Width / 2, Height / 2);
      if (wireframe) {
        EXPECT_EQ(centre.Max(), 0);
        int lit = 0;
        for (int d = -2; d <= 2; ++d) lit += At(Width / 2 + edge + d, Height / 2).Max() > 30;
        EXPECT_GT(lit, 0);
      } else {
        EXPECT_GT(centre.Max(), 150);
      }
    }
  }
}

// Linear black fog: a face at eye distance z keeps (end - z) / (end - start)
// of its colour, where the end moves with FogDensity.
TEST_F(DrawTest, FogDarkensByEyeDistanceAndDensityMovesItsEnd) {
  Config.NodeSize = 0.3;
  run.RunNodesType = nodes::Cube;
  Config.UseFog = 1;
  const struct {
    int density;
    double z;  // model z of the node's centre
  } cases[] = {{100, 0}, {100, -1.5}, {70, 0}, {70, -1.5}, {0, 0}, {0, -1.5}, {100, -3.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "density " << c.density << " z " << c.z);
    Config.FogDensity = static_cast<std::uint8_t>(c.density);
    const double start = run.Diagonal / 10 + 1;
    const double end = (run.Diagonal + 1) + ((100 - c.density) / 100.0 * 3) * run.Diagonal;
    EXPECT_NEAR(FogStart(run.Diagonal), start, 1e-12);
    EXPECT_NEAR(FogEnd(run.Diagonal, c.density), end, 1e-12);

    growth.Reset();
    SetUpScene();
    AddNode(0, 0, c.z, MakeColor(255, 255, 255));
    Quadric quadric;
    DrawNewestNode(quadric.q);
    const double eye = CameraDistance() - c.z - 0.3;  // the front face
    const double kept = std::clamp((end - eye) / (end - start), 0.0, 1.0);
    EXPECT_NEAR(At(Width / 2, Height / 2).g, LitChannel(255, 0, 0, 1) * kept, 6);
  }
  // Off again for the next run: state carries over in the context.
  Config.UseFog = 0;
  SetUpScene();
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(DrawTest, SceneStateIsSetAsTheRunNeedsIt) {
  Config.FlatShading = 1;
  Config.Wireframe = 1;
  SetUpScene();
  for (const GLenum cap : {GL_DEPTH_TEST, GL_LIGHT0, GL_LIGHTING, GL_NORMALIZE, GL_COLOR_MATERIAL, GL_CULL_FACE,
                           GL_LINE_SMOOTH, GL_BLEND})
    EXPECT_TRUE(glIsEnabled(cap)) << cap;
  GLint v[2] = {};
  glGetIntegerv(GL_SHADE_MODEL, v);
  EXPECT_EQ(v[0], GL_FLAT);
  glGetIntegerv(GL_POLYGON_MODE, v);
  EXPECT_EQ(v[0], GL_LINE);
  EXPECT_EQ(v[1], GL_LINE);
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_FLOAT_EQ(width, 1.5f);
  GLfloat shininess = 0;
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_FLOAT_EQ(shininess, 128.0f);
  glGetIntegerv(GL_BLEND_SRC, v);
  EXPECT_EQ(v[0], GL_SRC_ALPHA);
  glGetIntegerv(GL_BLEND_DST, v);
  EXPECT_EQ(v[0], GL_ONE_MINUS_SRC_ALPHA);

  Config.FlatShading = 0;
  Config.Wireframe = 0;
  SetUpScene();
  glGetIntegerv(GL_SHADE_MODEL, v);
  EXPECT_EQ(v[0], GL_SMOOTH);
  glGetIntegerv(GL_POLYGON_MODE, v);
  EXPECT_EQ(v[0], GL_FILL);
}

// The light is placed under the camera: its direction turns with the tilt.
TEST_F(DrawTest, LightDirectionTurnsWithTheCamera) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotated(90, 0, 0, 1);
  SetupSceneState(surface, S(), run.Diagonal);
  GLfloat p[4];
  glGetLightfv(GL_LIGHT0, GL_POSITION, p);  // in eye coordinates
  EXPECT_NEAR(p[0], -200, 1e-3);
  EXPECT_NEAR(p[1], 100, 1e-3);
  EXPECT_NEAR(p[2], 300, 1e-3);
  EXPECT_EQ(p[3], 0.0f);
}

TEST_F(DrawTest, SetColorTakesRedFromTheLowByte) {
  SetColor(0x00336699);
  GLfloat c[4];
  glGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_NEAR(c[0], 0x99 / 255.0, 1e-6);
  EXPECT_NEAR(c[1], 0x66 / 255.0, 1e-6);
  EXPECT_NEAR(c[2], 0x33 / 255.0, 1e-6);
}

}  // namespace
}  // namespace quindle::test
