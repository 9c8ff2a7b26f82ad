// GLU's quadrics for the browser build, tessellated from their geometry and
// drawn through the subset's own immediate mode, as GLU draws through
// OpenGL. Outside orientation (normals away from the axis or the centre,
// a disk's towards +z), smooth normals, no texture coordinates.
//
// The layout is the one the native hosts' GLU puts on the screen, so that
// flat-shaded facets (each lit at its last vertex) and wireframes match
// theirs: slice i of n lies at theta = 2 pi i / n, at (sin theta, cos
// theta), from +y towards +x; a sphere's stacks run from the +z pole, its
// caps are fans about the poles and its bands quad strips, lower ring
// first; a cylinder's stacks are quad strips from z = 0 up, its rings and
// lines in the same order; a disk is a fan about its centre. Fill faces
// wind counter-clockwise seen from outside. Line: every ring and every
// slice's line. Silhouette: as line, except that the edges between faces
// in one plane are left out, which on these shapes leaves a disk's inner
// edges: a disk shows only its rims.
#include <cmath>
#include <vector>

#include "gl11/gl11.h"

// A class, as the scene's headers declare GLU's quadric for C++.
class GLUquadric {
 public:
  GLenum DrawStyle = GLU_FILL;
};

namespace {

constexpr double Pi = 3.14159265358979323846;

struct TRing {
  std::vector<double> Sin, Cos;
  explicit TRing(int slices) : Sin(static_cast<std::size_t>(slices) + 1), Cos(static_cast<std::size_t>(slices) + 1) {
    for (int i = 0; i <= slices; ++i) {
      const double theta = i == slices ? 0.0 : 2 * Pi * i / slices;  // the last closes the ring exactly
      Sin[static_cast<std::size_t>(i)] = std::sin(theta);
      Cos[static_cast<std::size_t>(i)] = std::cos(theta);
    }
  }
};

bool Lines(const GLUquadric* q) { return q->DrawStyle == GLU_LINE || q->DrawStyle == GLU_SILHOUETTE; }

// A cylinder's or a sphere's lines: the rings firstRing..lastRing of its
// stacks as loops, then every slice as one line over all stacks.
// vertex(i, j) puts slice i's vertex on ring j.
template <class TVertex>
void RingsAndSlices(int slices, int stacks, int firstRing, int lastRing, const TVertex& vertex) {
  for (int j = firstRing; j <= lastRing; ++j) {
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < slices; ++i) vertex(i, j);
    glEnd();
  }
  for (int i = 0; i < slices; ++i) {
    glBegin(GL_LINE_STRIP);
    for (int j = 0; j <= stacks; ++j) vertex(i, j);
    glEnd();
  }
}

}  // namespace

GLUquadric* q3dgluNewQuadric() { return new GLUquadric; }

void q3dgluDeleteQuadric(GLUquadric* quadric) { delete quadric; }

void q3dgluQuadricDrawStyle(GLUquadric* quadric, GLenum style) {
  if (quadric != nullptr) quadric->DrawStyle = style;
}

void q3dgluCylinder(GLUquadric* quadric, GLdouble base, GLdouble top, GLdouble height, GLint slices,
                    GLint stacks) {
  if (quadric == nullptr || slices < 2 || stacks < 1 || base < 0 || top < 0 || height < 0) return;
  const TRing ring(slices);
  // The side's outward normal leans by the change of radius over the height.
  const double slope = height > 0 ? (base - top) / height : 0;
  const double nl = std::sqrt(1 + slope * slope);
  const double nz = slope / nl;
  auto vertex = [&](int i, int j) {
    const std::size_t k = static_cast<std::size_t>(i);
    const double t = static_cast<double>(j) / stacks;
    const double r = base + (top - base) * t;
    glNormal3d(ring.Sin[k] / nl, ring.Cos[k] / nl, nz);
    glVertex3d(r * ring.Sin[k], r * ring.Cos[k], height * t);
  };
  if (Lines(quadric)) {
    RingsAndSlices(slices, stacks, 0, stacks, vertex);
    return;
  }
  for (int j = 0; j < stacks; ++j) {
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= slices; ++i) {
      vertex(i, j);
      vertex(i, j + 1);
    }
    glEnd();
  }
}

void q3dgluSphere(GLUquadric* quadric, GLdouble radius, GLint slices, GLint stacks) {
  if (quadric == nullptr || slices < 2 || stacks < 1 || radius < 0) return;
  const TRing ring(slices);
  // Stack j lies at phi = pi j / stacks from the +z pole.
  auto vertex = [&](int i, int j) {
    const std::size_t k = static_cast<std::size_t>(i);
    const double phi = Pi * j / stacks;
    const double s = j == stacks ? 0.0 : std::sin(phi), c = j == stacks ? -1.0 : std::cos(phi);
    const double nx = s * ring.Sin[k], ny = s * ring.Cos[k];
    glNormal3d(nx, ny, c);
    glVertex3d(radius * nx, radius * ny, radius * c);
  };
  if (Lines(quadric)) {
    RingsAndSlices(slices, stacks, 1, stacks - 1, vertex);  // the poles are points, no rings
    return;
  }
  if (stacks < 2) {
    // No ring between the poles: one band of quads meeting at them.
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= slices; ++i) {
      vertex(i, 1);
      vertex(i, 0);
    }
    glEnd();
    return;
  }
  // The caps: fans about the poles, turning counter-clockwise seen from
  // outside.
  glBegin(GL_TRIANGLE_FAN);
  vertex(0, 0);
  for (int i = slices; i >= 0; --i) vertex(i, 1);
  glEnd();
  for (int j = 1; j + 1 < stacks; ++j) {
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= slices; ++i) {
      vertex(i, j + 1);
      vertex(i, j);
    }
    glEnd();
  }
  glBegin(GL_TRIANGLE_FAN);
  vertex(0, stacks);
  for (int i = 0; i <= slices; ++i) vertex(i, stacks - 1);
  glEnd();
}

void q3dgluDisk(GLUquadric* quadric, GLdouble inner, GLdouble outer, GLint slices, GLint loops) {
  if (quadric == nullptr || slices < 2 || loops < 1 || inner < 0 || outer < inner) return;
  const TRing ring(slices);
  auto vertex = [&](int i, double r) {
    const std::size_t k = static_cast<std::size_t>(i);
    glVertex3d(r * ring.Sin[k], r * ring.Cos[k], 0);
  };
  auto radius = [&](int loop) { return inner + (outer - inner) * loop / loops; };
  glNormal3d(0, 0, 1);
  if (Lines(quadric)) {
    const bool silhouette = quadric->DrawStyle == GLU_SILHOUETTE;
    for (int l = 0; l <= loops; ++l) {
      if (silhouette && l != 0 && l != loops) continue;
      if (radius(l) == 0) continue;  // a ring of no size draws nothing
      glBegin(GL_LINE_LOOP);
      for (int i = 0; i < slices; ++i) vertex(i, radius(l));
      glEnd();
    }
    if (!silhouette) {
      for (int i = 0; i < slices; ++i) {
        glBegin(GL_LINE_STRIP);
        for (int l = 0; l <= loops; ++l) vertex(i, radius(l));
        glEnd();
      }
    }
    return;
  }
  int first = 0;
  if (inner == 0) {
    // The innermost loop about the centre: a fan, counter-clockwise seen
    // from +z.
    glBegin(GL_TRIANGLE_FAN);
    glVertex3d(0, 0, 0);
    for (int i = slices; i >= 0; --i) vertex(i, radius(1));
    glEnd();
    first = 1;
  }
  for (int l = first; l < loops; ++l) {
    glBegin(GL_QUAD_STRIP);
    for (int i = slices; i >= 0; --i) {
      vertex(i, radius(l));
      vertex(i, radius(l + 1));
    }
    glEnd();
  }
}
