// GLU's quadrics for the browser build, tessellated from their geometry and
// drawn through the subset's own immediate mode, as GLU draws through
// OpenGL. Outside orientation (normals away from the axis or the centre,
// a disk's towards +z), smooth normals, no texture coordinates.
//
// Angles: slice i of n lies at theta = 2 pi i / n from +x towards +y.
// Fill: quad strips whose quads wind counter-clockwise seen from outside.
// Line: every ring and every slice's line. Silhouette: as line, except that
// the edges between faces in one plane are left out, which on these shapes
// leaves a disk's inner edges: a disk shows only its rims.
#include <cmath>
#include <vector>

#include "web/gl11/gl11.h"

struct GLUquadric {
  GLenum DrawStyle = GLU_FILL;
};

namespace {

constexpr double Pi = 3.14159265358979323846;

struct TRing {
  std::vector<double> Cos, Sin;
  explicit TRing(int slices) : Cos(static_cast<std::size_t>(slices) + 1), Sin(static_cast<std::size_t>(slices) + 1) {
    for (int i = 0; i <= slices; ++i) {
      const double theta = i == slices ? 0.0 : 2 * Pi * i / slices;  // the last closes the ring exactly
      Cos[static_cast<std::size_t>(i)] = std::cos(theta);
      Sin[static_cast<std::size_t>(i)] = std::sin(theta);
    }
  }
};

bool Lines(const GLUquadric* q) { return q->DrawStyle == GLU_LINE || q->DrawStyle == GLU_SILHOUETTE; }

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
    glNormal3d(ring.Cos[k] / nl, ring.Sin[k] / nl, nz);
    glVertex3d(r * ring.Cos[k], r * ring.Sin[k], height * t);
  };
  if (Lines(quadric)) {
    for (int j = 0; j <= stacks; ++j) {
      glBegin(GL_LINE_LOOP);
      for (int i = 0; i < slices; ++i) vertex(i, j);
      glEnd();
    }
    for (int i = 0; i < slices; ++i) {
      glBegin(GL_LINE_STRIP);
      for (int j = 0; j <= stacks; ++j) vertex(i, j);
      glEnd();
    }
    return;
  }
  for (int j = 0; j < stacks; ++j) {
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= slices; ++i) {
      vertex(i, j + 1);
      vertex(i, j);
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
    const double phi = j == stacks ? Pi : Pi * j / stacks;
    const double s = std::sin(phi), c = j == stacks ? -1.0 : std::cos(phi);
    const double nx = s * ring.Cos[k], ny = s * ring.Sin[k];
    glNormal3d(nx, ny, c);
    glVertex3d(radius * nx, radius * ny, radius * c);
  };
  if (Lines(quadric)) {
    for (int j = 1; j < stacks; ++j) {
      glBegin(GL_LINE_LOOP);
      for (int i = 0; i < slices; ++i) vertex(i, j);
      glEnd();
    }
    for (int i = 0; i < slices; ++i) {
      glBegin(GL_LINE_STRIP);
      for (int j = 0; j <= stacks; ++j) vertex(i, j);
      glEnd();
    }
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

void q3dgluDisk(GLUquadric* quadric, GLdouble inner, GLdouble outer, GLint slices, GLint loops) {
  if (quadric == nullptr || slices < 2 || loops < 1 || inner < 0 || outer < inner) return;
  const TRing ring(slices);
  auto vertex = [&](int i, double r) {
    const std::size_t k = static_cast<std::size_t>(i);
    glVertex3d(r * ring.Cos[k], r * ring.Sin[k], 0);
  };
  auto radius = [&](int loop) { return inner + (outer - inner) * loop / loops; };
  glNormal3d(0, 0, 1);
  if (Lines(quadric)) {
    const bool silhouette = quadric->DrawStyle == GLU_SILHOUETTE;
    for (int l = 0; l <= loops; ++l) {
      if (silhouette && l != 0 && l != loops) continue;
      if (radius(l) == 0) continue;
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
  for (int l = 0; l < loops; ++l) {
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= slices; ++i) {
      vertex(i, radius(l));
      vertex(i, radius(l + 1));
    }
    glEnd();
  }
}
