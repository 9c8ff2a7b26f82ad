// The fixed-function pipeline of the OpenGL 1.1 subset: the state with its
// attribute stacks, the matrix stacks, and immediate mode, whose vertices
// are transformed, lit and fogged here, per vertex, in double precision,
// then assembled into polygons and lines, culled, and handed to the WebGL 2
// backend as triangles. The lighting is OpenGL's: one-sided, an infinite
// viewer, no separate specular colour; colour material sets the ambient and
// diffuse reflectance. Fog is linear in the absolute eye-space depth.
//
// One state for the process (one context): a browser page has one canvas.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gl11/backend.h"
#include "gl11/gl11.h"

namespace {

using q3dgl::TRasterState;
using q3dgl::TRasterVertex;

// A 4x4 matrix, column-major as OpenGL keeps it: element (row r, column c)
// at m[c * 4 + r].
struct TMatrix {
  // One flat array, so that a whole matrix goes in and out of the API with a single 16-element
  // copy (q3dglMultMatrixd, q3dglGetDoublev). The translation sits in m[12], m[13] and m[14].
  double m[16];

  // The empty braces zero all sixteen elements first, so that setting the diagonal is enough.
  static TMatrix Identity() {
    TMatrix t{};
    t.m[0] = t.m[5] = t.m[10] = t.m[15] = 1;
    return t;
  }
  // Column c of the product is this matrix applied to column c of b, so b acts on a vertex first.
  // The sums go into a separate result, which lets Multiply assign the product back to one of its
  // own factors.
  TMatrix operator*(const TMatrix& b) const {
    TMatrix r{};
    for (int c = 0; c < 4; ++c)
      for (int row = 0; row < 4; ++row) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * b.m[c * 4 + k];
        r.m[c * 4 + row] = s;
      }
    return r;
  }
  // The two arrays must not overlap: out[0] is written while in[0] is still needed for the later
  // rows.
  void Apply(const double in[4], double out[4]) const {
    for (int row = 0; row < 4; ++row)
      out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
  }
};

// Counts the matrices on the stack including the current one, so 31 pushes fit above the first.
// The projection stack has its own, smaller limit in q3dglPushMatrix.
constexpr int MatrixStackDepth = 32;  // OpenGL's least for the modelview stack
// Shared by the server and the client attribute stacks, which are counted separately.
constexpr int AttribStackDepth = 16;

// The server state that glPushAttrib saves, by group.
struct TState {
  // GL_ENABLE_BIT (and each flag's own group)
  bool Lighting = false, Light0 = false, ColorMaterial = false, Fog = false, DepthTest = false, Normalize = false,
       Blend = false, CullFace = false, LineSmooth = false, Scissor = false, AlphaTest = false, Dither = true,
       LogicOp = false, Stencil = false, Texture2D = false;
  // GL_CURRENT_BIT
  double Color[4] = {1, 1, 1, 1};
  // Kept as given, in model coordinates. LightVertex transforms it for each lit vertex, with the
  // normal matrix taken at glBegin.
  double Normal[3] = {0, 0, 1};
  double RasterPos[2] = {0, 0};
  // GL_VIEWPORT_BIT
  int Viewport[4] = {0, 0, 0, 0};
  // GL_TRANSFORM_BIT
  GLenum MatrixMode = GL_MODELVIEW;
  // GL_COLOR_BUFFER_BIT
  GLenum DrawBuffer = GL_FRONT;
  bool ColorMask[4] = {true, true, true, true};
  float ClearColor[4] = {0, 0, 0, 0};
  // The initial pair, one and zero, replaces the destination with the source, so blending switched
  // on without a glBlendFunc changes nothing in the picture.
  GLenum BlendSrc = GL_ONE, BlendDst = GL_ZERO;
  // GL_POLYGON_BIT
  GLenum PolygonFront = GL_FILL, PolygonBack = GL_FILL;
  // GL_SCISSOR_BIT
  int ScissorBox[4] = {0, 0, 0, 0};
  // GL_LIGHTING_BIT
  GLenum ShadeModel = GL_SMOOTH;
  // This and the colours below start with OpenGL's initial values, so a scene that sets no
  // material is lit as OpenGL would light it.
  float ModelAmbient[4] = {0.2f, 0.2f, 0.2f, 1};
  float LightAmbient[4] = {0, 0, 0, 1}, LightDiffuse[4] = {1, 1, 1, 1}, LightSpecular[4] = {1, 1, 1, 1};
  // The fourth element chooses the kind of light: 0 makes the first three a direction, anything
  // else makes them a position to be divided by it.
  double LightPosition[4] = {0, 0, 1, 0};  // in eye coordinates, as set
  float MatAmbient[4] = {0.2f, 0.2f, 0.2f, 1}, MatDiffuse[4] = {0.8f, 0.8f, 0.8f, 1},
        MatSpecular[4] = {0, 0, 0, 1}, MatEmission[4] = {0, 0, 0, 1};
  // The specular exponent. At 0 Power returns 1 for any base, so the highlight covers all that
  // faces the light; with the black default specular colour it adds nothing.
  float Shininess = 0;
  // GL_FOG_BIT
  float FogColor[4] = {0, 0, 0, 0};
  // With these defaults the factor falls from 1 at the eye to 0 at depth 1.
  float FogStart = 0, FogEnd = 1;
  // GL_LINE_BIT
  float LineWidth = 1;
  // GL_PIXEL_MODE_BIT
  GLenum ReadBuffer = GL_FRONT;
  float ZoomX = 1, ZoomY = 1;
};

// Client state in OpenGL's terms, so it lives outside TState and has its own stack: glPushAttrib
// leaves it alone. The pack half is handed to the backend with each read.
struct TPixelStore {
  int UnpackAlignment = 4, UnpackRowLength = 0, UnpackSkipPixels = 0, UnpackSkipRows = 0;
  int PackAlignment = 4, PackRowLength = 0, PackSkipPixels = 0, PackSkipRows = 0;
};

// One vertex as given, after transformation and lighting.
struct TVertex {
  // Before the division by w: EmitLine cuts at the near plane and Facing judges polygons behind
  // the eye from these undivided values.
  double Clip[4];
  // Clamped to 0..1 when the vertex is added, which Unorm8 needs for its conversion to a byte.
  float Color[4];
  float Fog;
};

// Three lifetimes meet here: the state and stacks last until changed, the transforms hold from one
// glBegin to the next, and the vertex and output lists serve a single glBegin/glEnd pair.
struct TContext {
  TState state;
  // Each entry is the mask of the push with a copy of the whole state; the mask is consulted at
  // the pop.
  std::vector<std::pair<GLbitfield, TState>> attribStack;
  TPixelStore pixels;
  std::vector<TPixelStore> clientStack;
  // Both stacks begin with one matrix and q3dglPopMatrix refuses to remove the last, so back() has
  // something to return at any time.
  std::vector<TMatrix> modelView{TMatrix::Identity()}, projection{TMatrix::Identity()};
  GLenum error = GL_NO_ERROR;
  // Between glBegin and glEnd.
  bool inside = false;
  GLenum mode = 0;
  std::vector<TVertex> vertices;
  // Copies taken at glBegin, so a matrix call between glBegin and glEnd does not bend the
  // primitive being given.
  TMatrix clipFromModel, eyeFromModel;
  double normalMatrix[9];  // the inverse transpose of the modelview's upper 3x3
  // A directional light's unit direction and half vector (the infinite
  // viewer's), the same for every vertex of a glBegin.
  double lightDir[3], halfVector[3];
  // Whether lightDir and halfVector hold for the current glBegin; when false, LightVertex works
  // out both for each vertex from the light's position.
  bool directional = true;
  // What the primitives of one glEnd become: vertices and the triangles
  // over them, and which vertex of the glEnd each given one became (-1:
  // none yet), so that smooth polygons share their vertices.
  std::vector<TRasterVertex> out;
  std::vector<std::uint32_t> outIndices;
  // Parallel to vertices and reset by q3dglEnd. The output index is stored signed to leave room
  // for the -1.
  std::vector<std::int32_t> shared;
};

TContext ctx;

// The first error stays until q3dglGetError reads it; later ones are dropped, as with an OpenGL
// that keeps one error flag.
void SetError(GLenum error) {
  if (ctx.error == GL_NO_ERROR) ctx.error = error;
}

// Two stacks are enough because q3dglMatrixMode accepts no other mode. The reference goes to the
// vector itself, so it survives a push, which a reference from Current() need not.
std::vector<TMatrix>& CurrentStack() {
  return ctx.state.MatrixMode == GL_PROJECTION ? ctx.projection : ctx.modelView;
}

TMatrix& Current() { return CurrentStack().back(); }

// The new matrix goes on the right, so the transformation given last is the first to act on a
// vertex: translate, then rotate, turns the model about its own origin and then moves it.
void Multiply(const TMatrix& m) { Current() = Current() * m; }

// Maps an enum to its flag in the current state, or to null for a capability outside the subset,
// which q3dglEnable and q3dglDisable turn into an error. AlphaTest, Dither, LogicOp, Stencil and
// Texture2D are remembered and restored, but RasterState passes none of them on.
bool* Capability(GLenum cap) {
  TState& s = ctx.state;
  switch (cap) {
    case GL_LIGHTING: return &s.Lighting;
    case GL_LIGHT0: return &s.Light0;
    case GL_COLOR_MATERIAL: return &s.ColorMaterial;
    case GL_FOG: return &s.Fog;
    case GL_DEPTH_TEST: return &s.DepthTest;
    case GL_NORMALIZE: return &s.Normalize;
    case GL_BLEND: return &s.Blend;
    case GL_CULL_FACE: return &s.CullFace;
    case GL_LINE_SMOOTH: return &s.LineSmooth;
    case GL_SCISSOR_TEST: return &s.Scissor;
    case GL_ALPHA_TEST: return &s.AlphaTest;
    case GL_DITHER: return &s.Dither;
    case GL_COLOR_LOGIC_OP: return &s.LogicOp;
    case GL_STENCIL_TEST: return &s.Stencil;
    case GL_TEXTURE_2D: return &s.Texture2D;
  }
  return nullptr;
}

// Gathers what WebGL itself must know; lighting, shading, culling and line width are already
// worked into the triangles. The backend compares this snapshot with the one before, so equal
// states let several glBegin/glEnd pairs share one draw call.
TRasterState RasterState() {
  const TState& s = ctx.state;
  TRasterState r;
  r.DepthTest = s.DepthTest;
  r.Blend = s.Blend;
  r.BlendSrc = s.BlendSrc;
  r.BlendDst = s.BlendDst;
  std::copy(s.ColorMask, s.ColorMask + 4, r.ColorMask);
  r.Scissor = s.Scissor;
  std::copy(s.ScissorBox, s.ScissorBox + 4, r.ScissorBox);
  std::copy(s.Viewport, s.Viewport + 4, r.Viewport);
  r.Fog = s.Fog;
  std::copy(s.FogColor, s.FogColor + 3, r.FogColor);
  return r;
}

// A NaN passes through unchanged, since both comparisons are false for it.
double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// --- per vertex ------------------------------------------------------------------

void PrepareVertexTransforms() {
  // The tops of both stacks are used whatever the matrix mode is, so a scene may leave
  // GL_PROJECTION selected when it calls glBegin.
  const TMatrix& mv = ctx.modelView.back();
  ctx.eyeFromModel = mv;
  // The modelview acts first and the projection second, multiplied here once rather than for each
  // vertex.
  ctx.clipFromModel = ctx.projection.back() * mv;
  // Inverse transpose of the upper 3x3 (a = mv rows/columns), by cofactors.
  const double a00 = mv.m[0], a01 = mv.m[4], a02 = mv.m[8];
  const double a10 = mv.m[1], a11 = mv.m[5], a12 = mv.m[9];
  const double a20 = mv.m[2], a21 = mv.m[6], a22 = mv.m[10];
  // The signs of the cofactors are already in the order of the factors: c01 is a12*a20 - a10*a22,
  // with no minus sign to add.
  const double c00 = a11 * a22 - a12 * a21, c01 = a12 * a20 - a10 * a22, c02 = a10 * a21 - a11 * a20;
  const double c10 = a02 * a21 - a01 * a22, c11 = a00 * a22 - a02 * a20, c12 = a01 * a20 - a00 * a21;
  const double c20 = a01 * a12 - a02 * a11, c21 = a02 * a10 - a00 * a12, c22 = a00 * a11 - a01 * a10;
  const double det = a00 * c00 + a01 * c01 + a02 * c02;
  // A modelview that flattens space has no inverse. The zero then makes every normal zero, which
  // leaves a lit vertex its emission and ambient light instead of infinities.
  const double inv = det != 0 ? 1 / det : 0;
  // (A^-1)^T = cofactor matrix / det; stored row-major here: n' = N n.
  const double n[9] = {c00, c01, c02, c10, c11, c12, c20, c21, c22};
  // For a scale by 2 along x, c00 is 1 and det is 2, so a normal's x is halved while y and z keep
  // their size (2 / 2 = 1). That keeps normals perpendicular to the stretched surface.
  for (int i = 0; i < 9; ++i) ctx.normalMatrix[i] = n[i] * inv;

  const double* p = ctx.state.LightPosition;
  // Exact comparison is right here: a direction is given with w = 0, and an affine modelview keeps
  // that zero exactly.
  ctx.directional = p[3] == 0;
  if (ctx.directional) {
    double l[3] = {p[0], p[1], p[2]};
    const double ll = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    // A zero direction stays zero rather than dividing by zero; the diffuse term is then 0 as
    // well.
    if (ll > 0)
      for (double& v : l) v /= ll;
    // Light direction plus the direction to the viewer. The viewer counts as infinitely far along
    // +z, so the latter is (0, 0, 1) everywhere and adds 1 to z alone.
    double h[3] = {l[0], l[1], l[2] + 1};
    const double hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    if (hl > 0)
      for (double& v : h) v /= hl;
    std::copy(l, l + 3, ctx.lightDir);
    std::copy(h, h + 3, ctx.halfVector);
  }
}

// x to the power e >= 0; whole powers (the scene's 128) by squaring.
double Power(double x, float e) {
  const int whole = static_cast<int>(e);
  // Fractional exponents take the library's way; the loop below works on the bits of a whole
  // number.
  if (whole != e) return std::pow(x, static_cast<double>(e));
  double result = 1, base = x;
  // Each bit of the exponent stands for one squaring of the base. For 5, binary 101, the result
  // picks up x and then x^4; for 128 seven squarings lead to the single multiplication. An
  // exponent of 0 skips the loop and gives 1.
  for (unsigned k = static_cast<unsigned>(whole); k != 0; k >>= 1, base *= base)
    if (k & 1) result *= base;
  return result;
}

// Computes emission, the scene's ambient light and, with light 0 on, its ambient, diffuse and
// specular parts, all in eye coordinates. It reads the current colour, normal and material at the
// time of the vertex, so these may change between vertices.
void LightVertex(const double eye[4], float out[4]) {
  const TState& s = ctx.state;
  const double* c = s.Color;
  double amb[4], dif[4];
  for (int i = 0; i < 4; ++i) {
    // Colour material is resolved here for each vertex, and the stored material stays untouched:
    // switching it off brings back the values of glMaterialfv.
    amb[i] = s.ColorMaterial ? c[i] : s.MatAmbient[i];
    dif[i] = s.ColorMaterial ? c[i] : s.MatDiffuse[i];
  }
  double rgb[3];
  for (int i = 0; i < 3; ++i) rgb[i] = s.MatEmission[i] + s.ModelAmbient[i] * amb[i];
  if (s.Light0) {
    const double* nm = ctx.normalMatrix;
    double n[3] = {nm[0] * s.Normal[0] + nm[1] * s.Normal[1] + nm[2] * s.Normal[2],
                   nm[3] * s.Normal[0] + nm[4] * s.Normal[1] + nm[5] * s.Normal[2],
                   nm[6] * s.Normal[0] + nm[7] * s.Normal[1] + nm[8] * s.Normal[2]};
    // Without GL_NORMALIZE the transformed length counts: under a uniform scale of 2 a unit normal
    // comes out 0.5 long and halves the diffuse light.
    if (s.Normalize) {
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (len > 0)
        for (double& v : n) v /= len;
    }
    double l[3], h[3];
    if (ctx.directional) {
      std::copy(ctx.lightDir, ctx.lightDir + 3, l);
      std::copy(ctx.halfVector, ctx.halfVector + 3, h);
    } else {
      const double* p = s.LightPosition;
      // Both points are divided by their w before the subtraction, so the difference is a true
      // eye-space vector from the vertex to the light.
      for (int i = 0; i < 3; ++i) l[i] = p[i] / p[3] - eye[i] / eye[3];
      const double ll = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
      if (ll > 0)
        for (double& v : l) v /= ll;
      h[0] = l[0], h[1] = l[1], h[2] = l[2] + 1;
      const double hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
      if (hl > 0)
        for (double& v : h) v /= hl;
    }
    const double nl = std::max(0.0, n[0] * l[0] + n[1] * l[1] + n[2] * l[2]);
    double specular = 0;
    // A surface turned away from the light gets no highlight, even where the half vector would
    // still lie on its front side.
    if (nl > 0) {
      const double nh = std::max(0.0, n[0] * h[0] + n[1] * h[1] + n[2] * h[2]);
      specular = Power(nh, s.Shininess);
    }
    // Sums may pass 1 here, and the clamp comes after all parts are added: clamping each part
    // would darken or shift bright colours.
    for (int i = 0; i < 3; ++i)
      rgb[i] += s.LightAmbient[i] * amb[i] + nl * s.LightDiffuse[i] * dif[i] + specular * s.LightSpecular[i] * s.MatSpecular[i];
  }
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(Clamp01(rgb[i]));
  // Alpha comes from the diffuse reflectance alone, or from the current colour under colour
  // material; the light does not change it.
  out[3] = static_cast<float>(Clamp01(dif[3]));
}

// Finishes all work on a vertex at once and keeps no model or eye coordinates, so a later change
// of colour, normal, light or fog range cannot reach vertices already given.
void AddVertex(double x, double y, double z, double w) {
  const double model[4] = {x, y, z, w};
  TVertex v;
  double eye[4];
  ctx.eyeFromModel.Apply(model, eye);
  ctx.clipFromModel.Apply(model, v.Clip);
  const TState& s = ctx.state;
  if (s.Lighting) {
    LightVertex(eye, v.Color);
  } else {
    for (int i = 0; i < 4; ++i) v.Color[i] = static_cast<float>(Clamp01(s.Color[i]));
  }
  const double depth = std::fabs(eye[2] / eye[3]);
  // Between start 10 and end 30 a depth of 15 gives (30 - 15) / 20 = 0.75. Values outside 0..1 are
  // kept, because clamping before the interpolation would move the place where fog begins inside a
  // large polygon. Equal start and end would divide by zero and count as no fog.
  v.Fog = s.FogEnd != s.FogStart ? static_cast<float>((s.FogEnd - depth) / (s.FogEnd - s.FogStart)) : 1.0f;
  ctx.vertices.push_back(v);
}

// --- primitives ------------------------------------------------------------------

std::uint8_t Unorm8(float v) { return static_cast<std::uint8_t>(v * 255.0f + 0.5f); }

// The colour comes separately from the vertex so that flat shading can put in the provoking
// vertex's.
TRasterVertex Raster(const TVertex& v, const float* color) {
  TRasterVertex r;
  r.X = static_cast<float>(v.Clip[0]);
  r.Y = static_cast<float>(v.Clip[1]);
  r.Z = static_cast<float>(v.Clip[2]);
  r.W = static_cast<float>(v.Clip[3]);
  r.R = Unorm8(color[0]);
  r.G = Unorm8(color[1]);
  r.B = Unorm8(color[2]);
  r.A = Unorm8(color[3]);
  r.Fog = v.Fog;
  r.Across = 0;
  // So large that the shader's clamp(extent - |distance|) is 1 in both directions, which lets
  // polygons and lines go through one shader and one draw call.
  r.AcrossExtent = 1e9f;
  r.Along = 0;
  r.AlongExtent = 1e9f;
  return r;
}

// The index counts within this glEnd; q3dgl::AddTriangles shifts it by the number of vertices
// already gathered.
std::uint32_t Emit(const TRasterVertex& r) {
  ctx.out.push_back(r);
  return static_cast<std::uint32_t>(ctx.out.size() - 1);
}

// The output vertex of a given one, made once and shared (smooth shading).
std::uint32_t Shared(const TVertex* v) {
  // The pointer difference is the vertex's number, so v must point into ctx.vertices and not at a
  // copy. Emit grows ctx.out and not ctx.shared, so the reference is still good when the new index
  // is written.
  std::int32_t& index = ctx.shared[static_cast<std::size_t>(v - ctx.vertices.data())];
  if (index < 0) index = static_cast<std::int32_t>(Emit(Raster(*v, v->Color)));
  return static_cast<std::uint32_t>(index);
}

void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  ctx.outIndices.push_back(a);
  ctx.outIndices.push_back(b);
  ctx.outIndices.push_back(c);
}

// Which way a polygon faces on the screen: positive counter-clockwise in
// window coordinates. In front of the eye the window area; a polygon that
// reaches behind it takes the sign of its first turning corner in
// homogeneous coordinates, which is the facing of its visible part.
double Facing(const TVertex* const* p, int n) {
  bool front = true;
  // One vertex with w <= 0 spoils the division: its window position would come out mirrored, and
  // the area with it.
  for (int i = 0; i < n; ++i) front = front && p[i]->Clip[3] > 0;
  if (front) {
    double area = 0;
    for (int i = 0; i < n; ++i) {
      const double* a = p[i]->Clip;
      const double* b = p[(i + 1) % n]->Clip;
      // The shoelace sum: twice the signed area after the division by w. The corners (0,0), (1,0),
      // (0,1) add up to 0 + 1 + 0 = 1, positive for counter-clockwise.
      area += (a[0] / a[3]) * (b[1] / b[3]) - (b[0] / b[3]) * (a[1] / a[3]);
    }
    // The two sizes are not negative (q3dglViewport refuses that), so they keep the sign; an empty
    // viewport gives 0. EmitPolygon uses the sign and not the amount.
    return area * ctx.state.Viewport[2] * ctx.state.Viewport[3];
  }
  for (int i = 1; i + 1 < n; ++i) {
    const double* a = p[0]->Clip;
    const double* b = p[i]->Clip;
    const double* c = p[i + 1]->Clip;
    const double det = a[0] * (b[1] * c[3] - c[1] * b[3]) - b[0] * (a[1] * c[3] - c[1] * a[3]) +
                       c[0] * (a[1] * b[3] - b[1] * a[3]);
    // A zero means that the three corners lie on one line as seen from the eye and tell nothing,
    // so the next corner of the fan is tried.
    if (det != 0) return det;
  }
  // No corner turned: the polygon is seen edge on. EmitPolygon takes a 0 as facing away.
  return 0;
}

// A smooth (or plain) line from a to b: clipped against the near plane in
// clip coordinates, then drawn as a rectangle half a pixel wider on every
// side than its width, whose fragments carry their distances from the line
// for their coverage.
void EmitLine(const TVertex& a, const TVertex& b, const float* colorA, const float* colorB) {
  // Working copies, since the vertices given are shared by neighbouring segments and must keep
  // their own ends.
  double p0[4], p1[4];
  std::copy(a.Clip, a.Clip + 4, p0);
  std::copy(b.Clip, b.Clip + 4, p1);
  float c0[4], c1[4];
  std::copy(colorA, colorA + 4, c0);
  std::copy(colorB, colorB + 4, c1);
  float f0 = a.Fog, f1 = b.Fog;
  // z >= -w, the near plane; w > 0 follows from it for a frustum.
  const double d0 = p0[2] + p0[3], d1 = p1[2] + p1[3];
  // Both ends lie before the near plane, so nothing of the line can show.
  if (d0 < 0 && d1 < 0) return;
  auto cut = [&](double* p, float* c, float& f, const double* q, const float* cq, float fq, double dp, double dq) {
    // The signed distances dp and dq have opposite signs, so the divisor is not 0 and t lies
    // between 0 and 1. With dp = -1 and dq = 3, t is -1 / -4 = 0.25, and the distance there is -1
    // + 0.25 * 4 = 0: on the plane.
    const double t = dp / (dp - dq);
    for (int i = 0; i < 4; ++i) p[i] += (q[i] - p[i]) * t;
    for (int i = 0; i < 4; ++i) c[i] += static_cast<float>((cq[i] - c[i]) * t);
    f += static_cast<float>((fq - f) * t);
  };
  // At most one of the two cuts runs, the case of both ends outside having returned above, so the
  // end cut towards is still the one given.
  if (d0 < 0) cut(p0, c0, f0, p1, c1, f1, d0, d1);
  if (d1 < 0) cut(p1, c1, f1, p0, c0, f0, d1, d0);
  // The divisions below need a positive w at both ends, whatever projection the scene has loaded.
  if (p0[3] <= 0 || p1[3] <= 0) return;

  const int* vp = ctx.state.Viewport;
  const double w = vp[2], h = vp[3];
  if (w <= 0 || h <= 0) return;
  // Window coordinates (pixels) of the two ends.
  const double x0 = (p0[0] / p0[3] + 1) * w / 2, y0 = (p0[1] / p0[3] + 1) * h / 2, z0 = p0[2] / p0[3];
  // The viewport's own x and y are left out: corner() goes back to normalized coordinates by the
  // same width and height, so an offset would cancel. Pixels are needed in between because width
  // and coverage are measured in them.
  const double x1 = (p1[0] / p1[3] + 1) * w / 2, y1 = (p1[1] / p1[3] + 1) * h / 2, z1 = p1[2] / p1[3];
  const double dx = x1 - x0, dy = y1 - y0;
  const double length = std::sqrt(dx * dx + dy * dy);
  // A line seen end on has no direction to build a rectangle from and is dropped. Written as a
  // negation, the test also drops a length that is NaN.
  if (!(length > 1e-9)) return;
  const double ux = dx / length, uy = dy / length;  // along
  const double nx = -uy, ny = ux;                   // across
  const double width = std::max(1.0, static_cast<double>(ctx.state.LineWidth));
  const bool smooth = ctx.state.LineSmooth;
  // Half a pixel more on both sides leaves room for the soft edge. A smooth line of width 3
  // reaches 2 pixels from its middle: coverage is 1 up to distance 1, 0.5 at 1.5 and 0 at 2.
  const double across = smooth ? width / 2 + 0.5 : width / 2;
  const double along = smooth ? 0.5 : 0.0;  // beyond each end
  const float acrossExtent = smooth ? static_cast<float>(width / 2 + 0.5) : 1e9f;
  const float alongExtent = smooth ? static_cast<float>(length / 2 + 0.5) : 1e9f;

  // Builds one corner of the rectangle: end picks b's end over a's, side (-1 or 1) the edge to the
  // right or left of the direction of travel.
  auto corner = [&](bool end, double side) {
    const double bx = end ? x1 : x0, by = end ? y1 : y0;
    const double ext = end ? along : -along;
    const double px = bx + ux * ext + nx * across * side, py = by + uy * ext + ny * across * side;
    TRasterVertex r;
    r.X = static_cast<float>(px / w * 2 - 1);
    r.Y = static_cast<float>(py / h * 2 - 1);
    r.Z = static_cast<float>(end ? z1 : z0);
    // The position is already divided by w, and with w = 1 the distances are interpolated evenly
    // over the window. With the original w they would be bent by perspective and the line's edge
    // would vary in softness.
    r.W = 1;
    const float* c = end ? c1 : c0;
    r.R = Unorm8(c[0]);
    r.G = Unorm8(c[1]);
    r.B = Unorm8(c[2]);
    r.A = Unorm8(c[3]);
    r.Fog = end ? f1 : f0;
    // Signed on purpose: the interpolation between the two edges passes through 0 on the line
    // itself, where coverage is greatest.
    r.Across = static_cast<float>(across * side);
    r.AcrossExtent = acrossExtent;
    r.Along = static_cast<float>((end ? length / 2 + along : -(length / 2 + along)));
    r.AlongExtent = alongExtent;
    return Emit(r);
  };
  const std::uint32_t q00 = corner(false, -1), q01 = corner(false, 1), q10 = corner(true, -1), q11 = corner(true, 1);
  // The two triangles share the diagonal from q00 to q11. Their winding does not matter, since
  // CreateContext turns WebGL's own culling off.
  Triangle(q00, q10, q11);
  Triangle(q00, q11, q01);
}

// One polygon of n vertices, the provoking one for flat shading given.
void EmitPolygon(const TVertex* const* p, int n, const TVertex* provoking) {
  if (n < 3) return;
  const TState& s = ctx.state;
  const double facing = Facing(p, n);
  const bool front = facing > 0;  // GL_CCW
  // Culling comes before the polygon mode is looked at, so a wireframe loses its hidden faces too.
  if (s.CullFace && !front) return;  // GL_BACK is culled
  const GLenum mode = front ? s.PolygonFront : s.PolygonBack;
  const bool flat = s.ShadeModel == GL_FLAT;
  // Gives the colour a vertex is drawn with: its own when smooth, the provoking vertex's for all
  // when flat.
  auto color = [&](const TVertex* v) { return flat ? provoking->Color : v->Color; };
  if (mode == GL_LINE) {
    for (int i = 0; i < n; ++i) {
      const TVertex* a = p[i];
      // The remainder closes the outline, from the last vertex back to the first. An edge between
      // two polygons is drawn once for each of them.
      const TVertex* b = p[(i + 1) % n];
      EmitLine(*a, *b, color(a), color(b));
    }
    return;
  }
  if (mode != GL_FILL) return;
  if (flat) {
    // The polygon's own vertices, all in its provoking vertex's colour.
    const auto first = static_cast<std::uint32_t>(ctx.out.size());
    for (int i = 0; i < n; ++i) Emit(Raster(*p[i], provoking->Color));
    // A fan around the first vertex, which suits convex polygons: a quad becomes (0, 1, 2) and (0,
    // 2, 3).
    for (int i = 1; i + 1 < n; ++i) Triangle(first, first + i, first + i + 1);
    return;
  }
  // Smooth shading keeps each vertex's own colour, so a strip's neighbours can refer to one output
  // vertex. Flat shading cannot share, as the same vertex may need another colour in the next
  // polygon.
  const std::uint32_t v0 = Shared(p[0]);
  std::uint32_t previous = Shared(p[1]);
  for (int i = 2; i < n; ++i) {
    const std::uint32_t next = Shared(p[i]);
    Triangle(v0, previous, next);
    previous = next;
  }
}

void EmitSegment(const TVertex& a, const TVertex& b, const TVertex& provoking) {
  const bool flat = ctx.state.ShadeModel == GL_FLAT;
  EmitLine(a, b, flat ? provoking.Color : a.Color, flat ? provoking.Color : b.Color);
}

// The primitives of the vertices given between glBegin and glEnd, by
// OpenGL's rules for each mode, with its provoking vertices: the last of
// each triangle, quad and line segment, the first of a polygon.
void Assemble() {
  // The primitives below hold pointers into this vector, so nothing may be added to ctx.vertices
  // until Assemble returns.
  const std::vector<TVertex>& v = ctx.vertices;
  const int n = static_cast<int>(v.size());
  const TVertex* p[4];
  switch (ctx.mode) {
    case GL_LINES:
      // Steps by whole pairs: with five vertices the fifth is left over and ignored. Triangles and
      // quads drop an incomplete rest in the same way.
      for (int i = 0; i + 1 < n; i += 2) EmitSegment(v[i], v[i + 1], v[i + 1]);
      break;
    case GL_LINE_STRIP:
      for (int i = 0; i + 1 < n; ++i) EmitSegment(v[i], v[i + 1], v[i + 1]);
      break;
    case GL_LINE_LOOP:
      for (int i = 0; i + 1 < n; ++i) EmitSegment(v[i], v[i + 1], v[i + 1]);
      // The closing segment ends at the first vertex, which is therefore its provoking one.
      if (n >= 2) EmitSegment(v[n - 1], v[0], v[0]);
      break;
    case GL_TRIANGLES:
      for (int i = 0; i + 2 < n; i += 3) {
        p[0] = &v[i], p[1] = &v[i + 1], p[2] = &v[i + 2];
        EmitPolygon(p, 3, p[2]);
      }
      break;
    case GL_TRIANGLE_STRIP:
      for (int i = 0; i + 2 < n; ++i) {
        // Every other triangle turns the other way round: keep the winding.
        if (i % 2 == 0) p[0] = &v[i], p[1] = &v[i + 1];
        else p[0] = &v[i + 1], p[1] = &v[i];
        p[2] = &v[i + 2];
        // The newest vertex provokes, which the swap above does not disturb: vertices 1, 2, 3 go
        // out as 2, 1, 3 in the colour of 3.
        EmitPolygon(p, 3, &v[i + 2]);
      }
      break;
    case GL_TRIANGLE_FAN:
      for (int i = 1; i + 1 < n; ++i) {
        // Vertex 0 belongs to all the triangles, yet the newest one gives the flat colour.
        p[0] = &v[0], p[1] = &v[i], p[2] = &v[i + 1];
        EmitPolygon(p, 3, &v[i + 1]);
      }
      break;
    case GL_QUADS:
      for (int i = 0; i + 3 < n; i += 4) {
        p[0] = &v[i], p[1] = &v[i + 1], p[2] = &v[i + 2], p[3] = &v[i + 3];
        EmitPolygon(p, 4, p[3]);
      }
      break;
    case GL_QUAD_STRIP:
      for (int i = 0; i + 3 < n; i += 2) {
        // A quad strip is given in zigzag pairs, so the last two change places to walk round the
        // outline: 0, 1, 3, 2. In the given order the quad would cross itself.
        p[0] = &v[i], p[1] = &v[i + 1], p[2] = &v[i + 3], p[3] = &v[i + 2];
        EmitPolygon(p, 4, &v[i + 3]);
      }
      break;
    case GL_POLYGON: {
      std::vector<const TVertex*> all;
      for (const TVertex& x : v) all.push_back(&x);
      // The count is tested before v[0] is touched, since the list may be empty.
      if (n >= 3) EmitPolygon(all.data(), n, &v[0]);
      break;
    }
    default:
      break;
  }
}

// The ten modes are numbered 0 to 9 without a gap and GLenum is unsigned, so the upper bound is
// test enough.
bool ValidMode(GLenum mode) { return mode <= GL_POLYGON; }

}  // namespace

// --- the API -------------------------------------------------------------------------

bool q3dglCreateContext(const char* canvasSelector) { return q3dgl::CreateContext(canvasSelector); }
// Triangles reach the backend at glEnd, so vertices of a glBegin still open are not part of the
// frame marked here.
void q3dglMarkFrame() { q3dgl::MarkFrame(); }
bool q3dglFrameBusy() { return q3dgl::FrameBusy(); }
void q3dglHoldDrawing(bool hold) { q3dgl::HoldDrawing(hold); }
bool q3dglRelease() { return q3dgl::Release(); }

void q3dglBegin(GLenum mode) {
  if (ctx.inside || !ValidMode(mode)) {
    // Inside an open glBegin the nesting is reported, whatever the mode; the primitive already
    // begun goes on undisturbed.
    SetError(ctx.inside ? GL_INVALID_OPERATION : GL_INVALID_ENUM);
    return;
  }
  ctx.inside = true;
  ctx.mode = mode;
  ctx.vertices.clear();
  // Fixes the matrices and the light's direction until glEnd, so it has to run before the first
  // vertex.
  PrepareVertexTransforms();
}

void q3dglEnd() {
  if (!ctx.inside) {
    SetError(GL_INVALID_OPERATION);
    return;
  }
  ctx.inside = false;
  ctx.out.clear();
  ctx.outIndices.clear();
  // Sized to the vertices just given and reset to -1, because output indices of the previous glEnd
  // mean nothing once ctx.out is cleared.
  ctx.shared.assign(ctx.vertices.size(), -1);
  Assemble();
  // With all of it culled or clipped the backend is left alone, so an invisible primitive does not
  // break up the triangles gathered so far.
  if (!ctx.outIndices.empty()) {
    // The state goes first: SetState draws what was gathered under a different one, and the
    // triangles added afterwards fall under the new.
    q3dgl::SetState(RasterState());
    q3dgl::AddTriangles(ctx.out.data(), ctx.out.size(), ctx.outIndices.data(), ctx.outIndices.size());
  }
}

void q3dglVertex3d(GLdouble x, GLdouble y, GLdouble z) {
  // A vertex outside glBegin/glEnd is dropped silently; there would be no transforms prepared for
  // it.
  if (ctx.inside) AddVertex(x, y, z, 1);
}
void q3dglVertex3dv(const GLdouble* v) { q3dglVertex3d(v[0], v[1], v[2]); }
void q3dglVertex2d(GLdouble x, GLdouble y) { q3dglVertex3d(x, y, 0); }

void q3dglNormal3d(GLdouble x, GLdouble y, GLdouble z) {
  ctx.state.Normal[0] = x;
  ctx.state.Normal[1] = y;
  ctx.state.Normal[2] = z;
}

void q3dglColor4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) {
  double* c = ctx.state.Color;
  c[0] = r, c[1] = g, c[2] = b, c[3] = a;
}
void q3dglColor3d(GLdouble r, GLdouble g, GLdouble b) { q3dglColor4d(r, g, b, 1); }
// Dividing by 255 makes the byte come back unchanged through Unorm8 when there is no lighting: 128
// becomes 128.5 before the truncation, then 128.
void q3dglColor3ub(GLubyte r, GLubyte g, GLubyte b) { q3dglColor4d(r / 255.0, g / 255.0, b / 255.0, 1); }

void q3dglEnable(GLenum cap) {
  if (bool* flag = Capability(cap)) *flag = true;
  else SetError(GL_INVALID_ENUM);
}
void q3dglDisable(GLenum cap) {
  if (bool* flag = Capability(cap)) *flag = false;
  else SetError(GL_INVALID_ENUM);
}
GLboolean q3dglIsEnabled(GLenum cap) {
  const bool* flag = Capability(cap);
  return flag != nullptr && *flag ? GL_TRUE : GL_FALSE;
}

void q3dglMatrixMode(GLenum mode) {
  if (mode == GL_MODELVIEW || mode == GL_PROJECTION) ctx.state.MatrixMode = mode;
  else SetError(GL_INVALID_ENUM);
}
void q3dglLoadIdentity() { Current() = TMatrix::Identity(); }
void q3dglPushMatrix() {
  std::vector<TMatrix>& stack = CurrentStack();
  // Two for the projection, the least OpenGL asks for: one push above the first matrix.
  const std::size_t depth = ctx.state.MatrixMode == GL_PROJECTION ? 2 : MatrixStackDepth;
  if (stack.size() >= depth) {
    SetError(GL_STACK_OVERFLOW);
    return;
  }
  stack.push_back(stack.back());
}
void q3dglPopMatrix() {
  std::vector<TMatrix>& stack = CurrentStack();
  if (stack.size() <= 1) {
    SetError(GL_STACK_UNDERFLOW);
    return;
  }
  stack.pop_back();
}
void q3dglMultMatrixd(const GLdouble* m) {
  TMatrix t;
  std::copy(m, m + 16, t.m);
  Multiply(t);
}
void q3dglTranslated(GLdouble x, GLdouble y, GLdouble z) {
  TMatrix t = TMatrix::Identity();
  t.m[12] = x, t.m[13] = y, t.m[14] = z;
  Multiply(t);
}
void q3dglScaled(GLdouble x, GLdouble y, GLdouble z) {
  TMatrix t = TMatrix::Identity();
  t.m[0] = x, t.m[5] = y, t.m[10] = z;
  Multiply(t);
}
void q3dglRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
  const double len = std::sqrt(x * x + y * y + z * z);
  // No axis, no rotation: the current matrix stays as it is instead of filling with NaN.
  if (len == 0) return;
  x /= len, y /= len, z /= len;
  const double a = angle * 3.14159265358979323846 / 180;
  const double c = std::cos(a), s = std::sin(a), k = 1 - c;
  TMatrix t = TMatrix::Identity();
  // The rotation by angle and axis, one row of the matrix a line. For 90 degrees about z, c is 0
  // and s is 1, so m[0] = 0 and m[1] = 1: the x axis turns to the y axis, counter-clockwise.
  t.m[0] = x * x * k + c, t.m[4] = x * y * k - z * s, t.m[8] = x * z * k + y * s;
  t.m[1] = y * x * k + z * s, t.m[5] = y * y * k + c, t.m[9] = y * z * k - x * s;
  t.m[2] = x * z * k - y * s, t.m[6] = y * z * k + x * s, t.m[10] = z * z * k + c;
  Multiply(t);
}
void q3dglFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  if (n <= 0 || f <= 0 || l == r || b == t || n == f) {
    SetError(GL_INVALID_VALUE);
    return;
  }
  // Starts from zero, not from the identity: m[15] must be 0 so that w is the distance before the
  // eye and nothing else.
  TMatrix m{};
  m.m[0] = 2 * n / (r - l);
  m.m[5] = 2 * n / (t - b);
  m.m[8] = (r + l) / (r - l);
  m.m[9] = (t + b) / (t - b);
  m.m[10] = -(f + n) / (f - n);
  // Makes w = -z in eye coordinates, positive in front of the eye. With n = 1 and f = 3, m[10] is
  // -2 and m[14] is -3: z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1.
  m.m[11] = -1;
  m.m[14] = -2 * f * n / (f - n);
  Multiply(m);
}
void q3dglOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  // Unlike the frustum, n and f may be zero or negative here; equal bounds alone would divide by
  // zero.
  if (l == r || b == t || n == f) {
    SetError(GL_INVALID_VALUE);
    return;
  }
  TMatrix m = TMatrix::Identity();
  m.m[0] = 2 / (r - l);
  m.m[5] = 2 / (t - b);
  m.m[10] = -2 / (f - n);
  // Shifts the middle of the range to 0: for l = 0 and r = 800, x = 800 becomes 800 * 2 / 800 - 1
  // = 1.
  m.m[12] = -(r + l) / (r - l);
  m.m[13] = -(t + b) / (t - b);
  m.m[14] = -(f + n) / (f - n);
  Multiply(m);
}
void q3dglGetDoublev(GLenum pname, GLdouble* out) {
  switch (pname) {
    case GL_MODELVIEW_MATRIX: std::copy(ctx.modelView.back().m, ctx.modelView.back().m + 16, out); break;
    case GL_PROJECTION_MATRIX: std::copy(ctx.projection.back().m, ctx.projection.back().m + 16, out); break;
    default: SetError(GL_INVALID_ENUM);
  }
}

void q3dglViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (width < 0 || height < 0) {
    SetError(GL_INVALID_VALUE);
    return;
  }
  // Recorded here and sent to WebGL with the next triangles or clear. EmitLine and Facing read it
  // at glEnd, so it must be set before the primitive ends.
  int* v = ctx.state.Viewport;
  v[0] = x, v[1] = y, v[2] = width, v[3] = height;
}
void q3dglScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (width < 0 || height < 0) {
    SetError(GL_INVALID_VALUE);
    return;
  }
  int* v = ctx.state.ScissorBox;
  v[0] = x, v[1] = y, v[2] = width, v[3] = height;
}
void q3dglClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
  float* c = ctx.state.ClearColor;
  c[0] = static_cast<float>(Clamp01(r)), c[1] = static_cast<float>(Clamp01(g)), c[2] = static_cast<float>(Clamp01(b)),
  c[3] = static_cast<float>(Clamp01(a));
}
void q3dglClear(GLbitfield mask) {
  // The whole raster state goes along because the colour mask and the scissor box limit a clear
  // too. The backend draws the gathered triangles first, which keeps the order of the calls.
  q3dgl::Clear((mask & GL_COLOR_BUFFER_BIT) != 0, (mask & GL_DEPTH_BUFFER_BIT) != 0, ctx.state.ClearColor,
               RasterState());
}
void q3dglColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  bool* m = ctx.state.ColorMask;
  m[0] = r != 0, m[1] = g != 0, m[2] = b != 0, m[3] = a != 0;
}
void q3dglBlendFunc(GLenum src, GLenum dst) {
  ctx.state.BlendSrc = src;
  ctx.state.BlendDst = dst;
}
void q3dglLineWidth(GLfloat width) {
  // The negated comparison also refuses NaN, which a plain width <= 0 would let through.
  if (!(width > 0)) {
    SetError(GL_INVALID_VALUE);
    return;
  }
  ctx.state.LineWidth = width;
}
void q3dglPolygonMode(GLenum face, GLenum mode) {
  if (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL) {
    SetError(GL_INVALID_ENUM);
    return;
  }
  if (face == GL_FRONT || face == GL_FRONT_AND_BACK) ctx.state.PolygonFront = mode;
  if (face == GL_BACK || face == GL_FRONT_AND_BACK) ctx.state.PolygonBack = mode;
}
void q3dglShadeModel(GLenum mode) {
  if (mode == GL_FLAT || mode == GL_SMOOTH) ctx.state.ShadeModel = mode;
  else SetError(GL_INVALID_ENUM);
}

void q3dglLightfv(GLenum light, GLenum pname, const GLfloat* p) {
  if (light != GL_LIGHT0) {
    SetError(GL_INVALID_ENUM);
    return;
  }
  TState& s = ctx.state;
  switch (pname) {
    case GL_AMBIENT: std::copy(p, p + 4, s.LightAmbient); break;
    case GL_DIFFUSE: std::copy(p, p + 4, s.LightDiffuse); break;
    case GL_SPECULAR: std::copy(p, p + 4, s.LightSpecular); break;
    case GL_POSITION: {
      // Kept in eye coordinates: the modelview of the moment carries it.
      const double in[4] = {p[0], p[1], p[2], p[3]};
      // Whatever the modelview is at this call decides where the light stands; later matrix
      // changes do not move it. A direction, with w = 0, is turned but not shifted by a
      // translation.
      ctx.modelView.back().Apply(in, s.LightPosition);
      break;
    }
    default: SetError(GL_INVALID_ENUM);
  }
}
void q3dglLightModelfv(GLenum pname, const GLfloat* p) {
  if (pname == GL_LIGHT_MODEL_AMBIENT) std::copy(p, p + 4, ctx.state.ModelAmbient);
  else SetError(GL_INVALID_ENUM);
}
void q3dglMaterialfv(GLenum face, GLenum pname, const GLfloat* p) {
  // One-sided lighting: only the front material is ever used.
  if (face != GL_FRONT && face != GL_FRONT_AND_BACK) return;
  TState& s = ctx.state;
  switch (pname) {
    case GL_AMBIENT: std::copy(p, p + 4, s.MatAmbient); break;
    case GL_DIFFUSE: std::copy(p, p + 4, s.MatDiffuse); break;
    case GL_SPECULAR: std::copy(p, p + 4, s.MatSpecular); break;
    case GL_SHININESS: s.Shininess = p[0]; break;
    default: SetError(GL_INVALID_ENUM);
  }
}
void q3dglMaterialf(GLenum face, GLenum pname, GLfloat param) {
  // Power counts on the lower bound; 128 is OpenGL's upper one.
  if (pname != GL_SHININESS || param < 0 || param > 128) {
    SetError(pname != GL_SHININESS ? GL_INVALID_ENUM : GL_INVALID_VALUE);
    return;
  }
  q3dglMaterialfv(face, pname, &param);
}
void q3dglFogi(GLenum pname, GLint param) {
  // Linear fog is the one mode of the subset.
  if (pname != GL_FOG_MODE || param != GL_LINEAR) SetError(GL_INVALID_ENUM);
}
void q3dglFogf(GLenum pname, GLfloat param) {
  switch (pname) {
    case GL_FOG_START: ctx.state.FogStart = param; break;
    case GL_FOG_END: ctx.state.FogEnd = param; break;
    case GL_FOG_MODE: q3dglFogi(pname, static_cast<GLint>(param)); break;
    default: SetError(GL_INVALID_ENUM);
  }
}
void q3dglFogfv(GLenum pname, const GLfloat* p) {
  if (pname == GL_FOG_COLOR) {
    // Clamped when set, as OpenGL does. The fourth value is kept for the attribute stack, but the
    // shader gets three.
    for (int i = 0; i < 4; ++i) ctx.state.FogColor[i] = static_cast<float>(Clamp01(p[i]));
  } else {
    q3dglFogf(pname, p[0]);
  }
}
void q3dglHint(GLenum, GLenum) {}  // fog is computed per fragment whatever the hint

void q3dglPushAttrib(GLbitfield mask) {
  if (ctx.attribStack.size() >= AttribStackDepth) {
    SetError(GL_STACK_OVERFLOW);
    return;
  }
  // Saving the whole state is simpler than saving by group; the choice of groups is left to the
  // pop.
  ctx.attribStack.emplace_back(mask, ctx.state);
}

void q3dglPopAttrib() {
  if (ctx.attribStack.empty()) {
    SetError(GL_STACK_UNDERFLOW);
    return;
  }
  const GLbitfield mask = ctx.attribStack.back().first;
  // A copy, not a reference: the pop_back on the next line destroys the entry.
  const TState saved = ctx.attribStack.back().second;
  ctx.attribStack.pop_back();
  TState& s = ctx.state;
  // Taking the arguments by reference keeps an array an array, so sizeof covers all its elements
  // and not a pointer.
  auto copy = [](auto& to, const auto& from) { std::memcpy(&to, &from, sizeof to); };
  if (mask & GL_ENABLE_BIT) {
    s.Lighting = saved.Lighting, s.Light0 = saved.Light0, s.ColorMaterial = saved.ColorMaterial, s.Fog = saved.Fog;
    s.DepthTest = saved.DepthTest, s.Normalize = saved.Normalize, s.Blend = saved.Blend, s.CullFace = saved.CullFace;
    s.LineSmooth = saved.LineSmooth, s.Scissor = saved.Scissor, s.AlphaTest = saved.AlphaTest;
    s.Dither = saved.Dither, s.LogicOp = saved.LogicOp, s.Stencil = saved.Stencil, s.Texture2D = saved.Texture2D;
  }
  if (mask & GL_CURRENT_BIT) copy(s.Color, saved.Color), copy(s.Normal, saved.Normal), copy(s.RasterPos, saved.RasterPos);
  if (mask & GL_VIEWPORT_BIT) copy(s.Viewport, saved.Viewport);
  // Some flags belong to two groups, as in OpenGL: Normalize comes back with this bit or with
  // GL_ENABLE_BIT. The matrix stacks are not part of TState, so the matrices themselves stay as
  // they are.
  if (mask & GL_TRANSFORM_BIT) s.MatrixMode = saved.MatrixMode, s.Normalize = saved.Normalize;
  if (mask & GL_COLOR_BUFFER_BIT) {
    s.DrawBuffer = saved.DrawBuffer, copy(s.ColorMask, saved.ColorMask), copy(s.ClearColor, saved.ClearColor);
    s.Blend = saved.Blend, s.BlendSrc = saved.BlendSrc, s.BlendDst = saved.BlendDst;
    s.AlphaTest = saved.AlphaTest, s.Dither = saved.Dither, s.LogicOp = saved.LogicOp;
  }
  if (mask & GL_POLYGON_BIT) s.PolygonFront = saved.PolygonFront, s.PolygonBack = saved.PolygonBack, s.CullFace = saved.CullFace;
  if (mask & GL_SCISSOR_BIT) copy(s.ScissorBox, saved.ScissorBox), s.Scissor = saved.Scissor;
  if (mask & GL_LIGHTING_BIT) {
    s.ShadeModel = saved.ShadeModel, s.Lighting = saved.Lighting, s.Light0 = saved.Light0;
    s.ColorMaterial = saved.ColorMaterial, copy(s.ModelAmbient, saved.ModelAmbient);
    copy(s.LightAmbient, saved.LightAmbient), copy(s.LightDiffuse, saved.LightDiffuse);
    // The light's position returns in eye coordinates, just as saved; the modelview of the moment
    // does not act on it again.
    copy(s.LightSpecular, saved.LightSpecular), copy(s.LightPosition, saved.LightPosition);
    copy(s.MatAmbient, saved.MatAmbient), copy(s.MatDiffuse, saved.MatDiffuse);
    copy(s.MatSpecular, saved.MatSpecular), copy(s.MatEmission, saved.MatEmission), s.Shininess = saved.Shininess;
  }
  if (mask & GL_FOG_BIT) {
    s.Fog = saved.Fog, copy(s.FogColor, saved.FogColor), s.FogStart = saved.FogStart, s.FogEnd = saved.FogEnd;
  }
  if (mask & GL_DEPTH_BUFFER_BIT) s.DepthTest = saved.DepthTest;
  if (mask & GL_LINE_BIT) s.LineWidth = saved.LineWidth, s.LineSmooth = saved.LineSmooth;
  if (mask & GL_PIXEL_MODE_BIT) s.ReadBuffer = saved.ReadBuffer, s.ZoomX = saved.ZoomX, s.ZoomY = saved.ZoomY;
}

void q3dglPushClientAttrib(GLbitfield) {
  if (ctx.clientStack.size() >= AttribStackDepth) {
    SetError(GL_STACK_OVERFLOW);
    return;
  }
  // Both the pack and the unpack settings are saved whatever mask is given.
  ctx.clientStack.push_back(ctx.pixels);
}
void q3dglPopClientAttrib() {
  if (ctx.clientStack.empty()) {
    SetError(GL_STACK_UNDERFLOW);
    return;
  }
  ctx.pixels = ctx.clientStack.back();
  ctx.clientStack.pop_back();
}
void q3dglPixelStorei(GLenum pname, GLint param) {
  TPixelStore& p = ctx.pixels;
  switch (pname) {
    case GL_UNPACK_ALIGNMENT: p.UnpackAlignment = param; break;
    case GL_UNPACK_ROW_LENGTH: p.UnpackRowLength = param; break;
    case GL_UNPACK_SKIP_PIXELS: p.UnpackSkipPixels = param; break;
    case GL_UNPACK_SKIP_ROWS: p.UnpackSkipRows = param; break;
    case GL_PACK_ALIGNMENT: p.PackAlignment = param; break;
    case GL_PACK_ROW_LENGTH: p.PackRowLength = param; break;
    case GL_PACK_SKIP_PIXELS: p.PackSkipPixels = param; break;
    case GL_PACK_SKIP_ROWS: p.PackSkipRows = param; break;
    default: SetError(GL_INVALID_ENUM);
  }
}
void q3dglPixelZoom(GLfloat x, GLfloat y) {
  ctx.state.ZoomX = x;
  ctx.state.ZoomY = y;
}
void q3dglRasterPos2i(GLint x, GLint y) {
  ctx.state.RasterPos[0] = x;
  ctx.state.RasterPos[1] = y;
}
void q3dglBitmap(GLsizei, GLsizei, GLfloat, GLfloat, GLfloat, GLfloat, const GLubyte*) {
  SetError(GL_INVALID_OPERATION);
}
void q3dglDrawPixels(GLsizei, GLsizei, GLenum, GLenum, const GLvoid*) { SetError(GL_INVALID_OPERATION); }

void q3dglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels) {
  // The one format the backend reads; the check comes first so that a refused call leaves the
  // caller's memory and the held drawing alone.
  if (format != GL_RGBA || type != GL_UNSIGNED_BYTE) {
    SetError(GL_INVALID_ENUM);
    return;
  }
  const TPixelStore& p = ctx.pixels;
  // The pack settings go with the call because the backend keeps none. It releases held drawing
  // before it reads, so the pixels include everything up to the last glEnd.
  q3dgl::ReadPixels(x, y, width, height, pixels, p.PackAlignment, p.PackRowLength, p.PackSkipPixels, p.PackSkipRows);
}
void q3dglReadBuffer(GLenum mode) { ctx.state.ReadBuffer = mode; }
// One drawing buffer, kept between frames: front and back are the same.
void q3dglDrawBuffer(GLenum mode) { ctx.state.DrawBuffer = mode; }
void q3dglFlush() { q3dgl::Flush(); }
void q3dglFinish() { q3dgl::Finish(); }
GLenum q3dglGetError() {
  // Reading resets the flag, so the next error can be recorded; a second call in a row returns
  // GL_NO_ERROR.
  const GLenum e = ctx.error;
  ctx.error = GL_NO_ERROR;
  return e;
}
