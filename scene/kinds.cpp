// The scene's tables of kinds, each row beside the function that makes it
// what it is. To add a kind: its words with the next free code in
// settings/kinds.cpp, and here a row with that code at the same place, and
// its function.
#include "scene/kinds.h"

#include <cmath>

#include "scene/draw.h"
#include "scene/gl.h"
#include "scene/growth.h"
#include "scene/random.h"

namespace quindle {

namespace {

// --- grid types: candidates, drawn in the order written ---------------------
// N / 2 is integer division (15 / 2 = 7). The prism grids subtract YCount / 2
// after scaling the row, so they are not centred in y.

TPoint3D ThreeSidedPrismCandidate(const TSceneSettings& s) {
  double x = RandomInt(s.XCount) - s.XCount / 2;
  const int row = RandomInt(s.YCount);
  const double y = row * RowSpacing - s.YCount / 2;
  if (row % 2 != 0) x += 0.5;
  const double z = RandomInt(s.ZCount) - s.ZCount / 2;
  return Point3D(x, y, z);
}

TPoint3D CubeCandidate(const TSceneSettings& s) {
  const double x = RandomInt(s.XCount) - s.XCount / 2;
  const double y = RandomInt(s.YCount) - s.YCount / 2;
  const double z = RandomInt(s.ZCount) - s.ZCount / 2;
  return Point3D(x, y, z);
}

TPoint3D SixSidedPrismCandidate(const TSceneSettings& s) {
  // Odd rows leave out the columns a = 2 (mod 3), even rows a = 0 (mod 3);
  // a + 1000 keeps the remainder of a negative a ordinary.
  const int row = RandomInt(s.YCount);
  const double y = row * RowSpacing - s.YCount / 2;
  double x;
  int a;
  if (row % 2 != 0) {
    do a = RandomInt(s.XCount + 1) - s.XCount / 2; while ((a + 1000) % 3 == 0);
    x = a;
  } else {
    do a = RandomInt(s.XCount) - s.XCount / 2; while ((a + 1000) % 3 == 1);
    x = a + 0.5;
  }
  const double z = RandomInt(s.ZCount) - s.ZCount / 2;
  return Point3D(x, y, z);
}

TPoint3D ChaoticCandidate(const TSceneSettings& s) {
  const double x = RandomReal() * (s.XCount - 1) - (s.XCount - 1) / 2.0;
  const double y = RandomReal() * (s.YCount - 1) - (s.YCount - 1) / 2.0;
  const double z = RandomReal() * (s.ZCount - 1) - (s.ZCount - 1) / 2.0;
  return Point3D(x, y, z);
}

int EveryColumn(int xCount) { return xCount; }
// The 6-sided prism leaves every third column of a row empty.
int TwoColumnsInThree(int xCount) { return xCount - xCount / 3; }

const TGridGrowth GridRows[] = {
    {grid::ThreeSidedPrism, ThreeSidedPrismCandidate, 0.1, 1.1, false, EveryColumn, TPlaceLayout::HalfColumnRows},
    // d = 0 is an occupied place; places on whole units link at exactly 1.
    {grid::Cube, CubeCandidate, 0.0, 1.1, true, EveryColumn, TPlaceLayout::Whole},
    {grid::SixSidedPrism, SixSidedPrismCandidate, 0.1, 1.1, false, TwoColumnsInThree, TPlaceLayout::HalfColumnRows},
    {grid::Chaotic, ChaoticCandidate, 0.7, 1.1, false, EveryColumn, TPlaceLayout::None},
};

// --- colour modes -------------------------------------------------------------

ColorRef PersistentColor(ColorRef nodeColor, ColorRef, ColorRef) { return nodeColor; }
ColorRef RunColor(ColorRef, ColorRef runSingleColor, ColorRef) { return runSingleColor; }
ColorRef ColorPerNode(ColorRef, ColorRef, ColorRef) { return RandomColor(); }
ColorRef GroupsColor(ColorRef, ColorRef, ColorRef groupColor) { return groupColor; }

const TNodeColoring ColorModeRows[] = {
    {colors::SinglePersistent, PersistentColor},
    {colors::SingleRandom, RunColor},
    {colors::RandomPerNode, ColorPerNode},
    {colors::RandomPerGroup, GroupsColor},
};

// --- node shapes: about the current origin, size s, n slices -------------------

void DrawSphere(GLUquadric* quadric, double s, int n) { gluSphere(quadric, s, n, n); }

void DrawCube(GLUquadric*, double s, int) { DrawBox(Point3D(-s, -s, -s), Point3D(s, s, s)); }

// A closed cylinder of radius s and length 2s along z.
void DrawClosedCylinder(GLUquadric* quadric, double s, int n) {
  glPushMatrix();
  glTranslated(0, 0, -s);
  glRotated(180, 1, 0, 0);
  gluDisk(quadric, 0, s, n, 1);  // bottom cap at z = -s, facing -z
  glRotated(180, 1, 0, 0);
  gluCylinder(quadric, s, s, 2 * s, n, 1);  // side, z = -s .. s
  glTranslated(0, 0, 2 * s);
  gluDisk(quadric, 0, s, n, 1);  // top cap at z = s, facing +z
  glPopMatrix();
}

// Two uncapped cones of base radius s and height s, base to base in the
// xy plane, apexes at z = s and z = -s.
void DrawDualCone(GLUquadric* quadric, double s, int n) {
  gluCylinder(quadric, s, 0, s, n, 1);
  glRotated(180, 1, 0, 0);
  gluCylinder(quadric, s, 0, s, n, 1);
}

const TShapeDrawing NodeShapeRows[] = {
    {nodes::None, nullptr},
    {nodes::Sphere, DrawSphere},
    {nodes::Cube, DrawCube},
    {nodes::Cylinder, DrawClosedCylinder},
    {nodes::DualCone, DrawDualCone},
};

// --- links: from the newest node to each neighbour ------------------------------

constexpr double Pi = 3.14159265358979323846;
constexpr double Degrees = 180.0 / Pi;
constexpr double RodGrey = 0.6;

// Unlit lines, each end in its node's colour.
void DrawWires(GLUquadric*, const TGrowth& growth, int) {
  const TNode& from = growth.Newest();
  glDisable(GL_LIGHTING);
  glBegin(GL_LINES);
  for (const std::int32_t k : growth.Neighbours()) {
    const TNode& to = growth.Nodes()[static_cast<std::size_t>(k)];
    SetColor(from.Color);
    glVertex3d(from.X, from.Y, from.Z);
    SetColor(to.Color);
    glVertex3d(to.X, to.Y, to.Z);
  }
  glEnd();
  glEnable(GL_LIGHTING);
}

// Lit grey rods. Each starts at the neighbour L and ends at the new node N:
// the quadric's z axis is turned about z towards N, then tilted from
// straight up down to the link's elevation.
void DrawRods(GLUquadric* quadric, const TGrowth& growth, int slices) {
  const TNode& n = growth.Newest();
  glColor3d(RodGrey, RodGrey, RodGrey);
  for (const std::int32_t k : growth.Neighbours()) {
    const TNode& l = growth.Nodes()[static_cast<std::size_t>(k)];
    glPushMatrix();
    glTranslated(l.X, l.Y, l.Z);
    glRotated(std::atan2(n.Y - l.Y, n.X - l.X) * Degrees, 0, 0, 1);  // atan2(0, 0) = 0
    const double h = std::sqrt((n.X - l.X) * (n.X - l.X) + (n.Y - l.Y) * (n.Y - l.Y));
    glRotated(90 - std::atan2(n.Z - l.Z, h) * Degrees, 0, 1, 0);
    gluCylinder(quadric, RodRadius, RodRadius, Distance(l, n), slices, 1);
    glPopMatrix();
  }
}

const TLinkDrawing LinkKindRows[] = {
    {links::None, nullptr},
    {links::Wire, DrawWires},
    {links::Cylinder, DrawRods},
};

template <class Row, std::size_t N>
constexpr TCodeTable<Row> Table(const Row (&rows)[N]) {
  return TCodeTable<Row>{rows, N};
}

}  // namespace

const TCodeTable<TGridGrowth> GridGrowth = Table(GridRows);
const TCodeTable<TNodeColoring> NodeColoring = Table(ColorModeRows);
const TCodeTable<TShapeDrawing> ShapeDrawing = Table(NodeShapeRows);
const TCodeTable<TLinkDrawing> LinkDrawing = Table(LinkKindRows);

}  // namespace quindle
