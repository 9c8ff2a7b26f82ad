#include "scene/draw.h"

#include <cmath>

#include "scene/run_values.h"

namespace quindle {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Degrees = 180.0 / Pi;
constexpr double RodGrey = 0.6;

// A closed cylinder of radius s and length 2s along z, centred on the origin.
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

void DrawWires(const TNode& from) {
  glDisable(GL_LIGHTING);
  glBegin(GL_LINES);
  for (const std::int32_t k : Neighbours) {
    const TNode& to = Nodes[static_cast<std::size_t>(k)];
    SetColor(from.Color);
    glVertex3d(from.X, from.Y, from.Z);
    SetColor(to.Color);
    glVertex3d(to.X, to.Y, to.Z);
  }
  glEnd();
  glEnable(GL_LIGHTING);
}

// Each rod starts at the neighbour L and ends at the new node N: the
// quadric's z axis is turned about z towards N, then tilted from straight
// up down to the link's elevation.
void DrawRods(GLUquadric* quadric, const TNode& n, int slices) {
  glColor3d(RodGrey, RodGrey, RodGrey);
  for (const std::int32_t k : Neighbours) {
    const TNode& l = Nodes[static_cast<std::size_t>(k)];
    glPushMatrix();
    glTranslated(l.X, l.Y, l.Z);
    glRotated(std::atan2(n.Y - l.Y, n.X - l.X) * Degrees, 0, 0, 1);  // atan2(0, 0) = 0
    const double h = std::sqrt((n.X - l.X) * (n.X - l.X) + (n.Y - l.Y) * (n.Y - l.Y));
    glRotated(90 - std::atan2(n.Z - l.Z, h) * Degrees, 0, 1, 0);
    gluCylinder(quadric, RodRadius, RodRadius, Distance(l, n), slices, 1);
    glPopMatrix();
  }
}

}  // namespace

void SetColor(ColorRef color) {
  glColor3ub(static_cast<GLubyte>(color & 0xFF), static_cast<GLubyte>((color >> 8) & 0xFF),
             static_cast<GLubyte>((color >> 16) & 0xFF));
}

void DrawBox(const TPoint3D& low, const TPoint3D& high) {
  const double x0 = low.X, y0 = low.Y, z0 = low.Z;
  const double x1 = high.X, y1 = high.Y, z1 = high.Z;
  glBegin(GL_QUADS);
  glNormal3d(-1, 0, 0);  // x = x0
  glVertex3dv(&low.X);
  glVertex3d(x0, y0, z1);
  glVertex3d(x0, y1, z1);
  glVertex3d(x0, y1, z0);
  glNormal3d(0, 1, 0);  // y = y1
  glVertex3d(x0, y1, z0);
  glVertex3d(x0, y1, z1);
  glVertex3dv(&high.X);
  glVertex3d(x1, y1, z0);
  glNormal3d(1, 0, 0);  // x = x1
  glVertex3dv(&high.X);
  glVertex3d(x1, y0, z1);
  glVertex3d(x1, y0, z0);
  glVertex3d(x1, y1, z0);
  glNormal3d(0, -1, 0);  // y = y0
  glVertex3dv(&low.X);
  glVertex3d(x1, y0, z0);
  glVertex3d(x1, y0, z1);
  glVertex3d(x0, y0, z1);
  glNormal3d(0, 0, 1);  // z = z1
  glVertex3d(x0, y0, z1);
  glVertex3d(x1, y0, z1);
  glVertex3dv(&high.X);
  glVertex3d(x0, y1, z1);
  glNormal3d(0, 0, -1);  // z = z0
  glVertex3dv(&low.X);
  glVertex3d(x0, y1, z0);
  glVertex3d(x1, y1, z0);
  glVertex3d(x1, y0, z0);
  glEnd();
}

void DrawNode(GLUquadric* quadric) {
  const TSceneSettings settings = Settings();
  const double s = settings.NodeSize;
  const int n = settings.DetailLevel;
  const TNode& node = Nodes[NodeCount];

  SetColor(node.Color);
  glPushMatrix();
  if (settings.RandomOrientation) glRotated(NodeTurn.Angle, NodeTurn.X, NodeTurn.Y, NodeTurn.Z);
  switch (RunNodesType) {
    case nodes::Sphere:
      gluSphere(quadric, s, n, n);
      break;
    case nodes::Cube:
      DrawBox(Point3D(-s, -s, -s), Point3D(s, s, s));
      break;
    case nodes::Cylinder:
      DrawClosedCylinder(quadric, s, n);
      break;
    case nodes::DualCone:
      DrawDualCone(quadric, s, n);
      break;
    default:  // "None"
      break;
  }
  glPopMatrix();
}

void DrawLinks(GLUquadric* quadric) {
  const TNode& newest = Nodes[NodeCount];
  switch (RunLinksType) {
    case links::Wire:
      DrawWires(newest);
      break;
    case links::Cylinder:
      DrawRods(quadric, newest, Settings().DetailLevel);
      break;
    default:  // "None"
      break;
  }
}

}  // namespace quindle
