/*
 * Turns a node and its links into immediate-mode OpenGL calls, finding the shape and link routines
 * in two tables by the run's type codes. A code with no row or no routine draws nothing.
 */
#include "scene/draw.h"

#include "scene/kinds.h"

namespace quindle {

// The top byte is ignored: 0x00FF8040 gives red 64, green 128, blue 255.
void SetColor(ColorRef color) {
  glColor3ub(static_cast<GLubyte>(color & 0xFF), static_cast<GLubyte>((color >> 8) & 0xFF),
             static_cast<GLubyte>((color >> 16) & 0xFF));
}

// If low exceeded high on one axis, that axis's two fixed normals would point inward.
void DrawBox(const TPoint3D& low, const TPoint3D& high) {
  const double x0 = low.X, y0 = low.Y, z0 = low.Z;
  const double x1 = high.X, y1 = high.Y, z1 = high.Z;
  glBegin(GL_QUADS);
  glNormal3d(-1, 0, 0);  // x = x0
  // Reads three doubles from &low.X, so TPoint3D must keep X, Y and Z adjacent and in this order.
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

void DrawNode(GLUquadric* quadric, const TNode& node, const TRunValues& run, const TSceneSettings& settings,
              const TTurn& turn) {
  SetColor(node.Color);
  // The turn stays between push and pop, so that links drawn later in model coordinates do not
  // rotate with the node.
  glPushMatrix();
  if (settings.RandomOrientation) glRotated(turn.Angle, turn.X, turn.Y, turn.Z);
  const TShapeDrawing* shape = ShapeDrawing.Find(run.RunNodesType);
  if (shape != nullptr && shape->Draw != nullptr) shape->Draw(quadric, settings.NodeSize, settings.DetailLevel);
  glPopMatrix();
}

void DrawLinks(GLUquadric* quadric, const TGrowth& growth, const TRunValues& run, const TSceneSettings& settings) {
  const TLinkDrawing* kind = LinkDrawing.Find(run.RunLinksType);
  if (kind != nullptr && kind->Draw != nullptr) kind->Draw(quadric, growth, settings.DetailLevel);
}

}  // namespace quindle
