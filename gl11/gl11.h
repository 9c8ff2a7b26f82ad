// The OpenGL 1.1 and GLU subset that the scene draws with, for the browser
// build, where there is no OpenGL 1.1 and no GLU: only WebGL 2. scene/gl.h
// includes this header instead of <GL/gl.h> and <GL/glu.h> when building
// with Emscripten, so that the scene's code stays the same on every
// platform.
//
// What it is: immediate mode (glBegin/glEnd, glVertex, glNormal, glColor),
// the modelview and projection stacks, glPushAttrib/glPopAttrib of the
// groups the scene uses, one directional light with its material and the
// colour material, linear fog, flat and smooth shading, back-face culling,
// polygon mode (wireframe), smooth lines of any width, scissored clears, the
// matrices read back, glReadPixels; GLU's quadric object with its spheres,
// cylinders and disks in the fill, line and silhouette styles. Every vertex
// is transformed, lit and fogged on the CPU in double precision, as the
// fixed-function pipeline defines it, and WebGL 2 only rasterizes
// (gl11/backend.h). Not there: textures, display lists, evaluators,
// selection and feedback; glDrawPixels and glBitmap set GL_INVALID_OPERATION
// (the browser has no desktop picture to put behind the structure).
//
// Names: Emscripten's own JavaScript library defines many gl* functions
// (its GLES 2/3 entry points and a partial emulation of older ones); every
// name of this subset is mapped to a q3dgl* or q3dglu* function of ours by a
// macro below, so that no gl* symbol of this subset ever reaches its
// library. The values of the enums are OpenGL's.
//
// One context: the WebGL 2 context made by q3dglCreateContext, which must
// come before any other call.
#pragma once

#include <cstdint>

typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef int GLint;
typedef int GLsizei;
typedef unsigned char GLubyte;
typedef unsigned int GLuint;
typedef float GLfloat;
typedef float GLclampf;
typedef double GLdouble;
typedef void GLvoid;

// --- enums -------------------------------------------------------------------
#define GL_FALSE 0
#define GL_TRUE 1
#define GL_NO_ERROR 0
#define GL_INVALID_ENUM 0x0500
#define GL_INVALID_VALUE 0x0501
#define GL_INVALID_OPERATION 0x0502
#define GL_STACK_OVERFLOW 0x0503
#define GL_STACK_UNDERFLOW 0x0504

#define GL_POINTS 0x0000
#define GL_LINES 0x0001
#define GL_LINE_LOOP 0x0002
#define GL_LINE_STRIP 0x0003
#define GL_TRIANGLES 0x0004
#define GL_TRIANGLE_STRIP 0x0005
#define GL_TRIANGLE_FAN 0x0006
#define GL_QUADS 0x0007
#define GL_QUAD_STRIP 0x0008
#define GL_POLYGON 0x0009

#define GL_FRONT 0x0404
#define GL_BACK 0x0405
#define GL_FRONT_AND_BACK 0x0408

#define GL_POINT 0x1B00
#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#define GL_FLAT 0x1D00
#define GL_SMOOTH 0x1D01

#define GL_LINE_SMOOTH 0x0B20
#define GL_CULL_FACE 0x0B44
#define GL_LIGHTING 0x0B50
#define GL_COLOR_MATERIAL 0x0B57
#define GL_FOG 0x0B60
#define GL_DEPTH_TEST 0x0B71
#define GL_NORMALIZE 0x0BA1
#define GL_ALPHA_TEST 0x0BC0
#define GL_DITHER 0x0BD0
#define GL_BLEND 0x0BE2
#define GL_COLOR_LOGIC_OP 0x0BF2
#define GL_SCISSOR_TEST 0x0C11
#define GL_STENCIL_TEST 0x0B90
#define GL_TEXTURE_2D 0x0DE1
#define GL_LIGHT0 0x4000

#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701
#define GL_MODELVIEW_MATRIX 0x0BA6
#define GL_PROJECTION_MATRIX 0x0BA7

#define GL_AMBIENT 0x1200
#define GL_DIFFUSE 0x1201
#define GL_SPECULAR 0x1202
#define GL_POSITION 0x1203
#define GL_SHININESS 0x1601
#define GL_LIGHT_MODEL_AMBIENT 0x0B53

#define GL_FOG_DENSITY 0x0B62
#define GL_FOG_START 0x0B63
#define GL_FOG_END 0x0B64
#define GL_FOG_MODE 0x0B65
#define GL_FOG_COLOR 0x0B66
#define GL_FOG_HINT 0x0C54
#define GL_LINEAR 0x2601
#define GL_DONT_CARE 0x1100
#define GL_FASTEST 0x1101
#define GL_NICEST 0x1102

#define GL_ZERO 0
#define GL_ONE 1
#define GL_SRC_ALPHA 0x0302
#define GL_ONE_MINUS_SRC_ALPHA 0x0303

#define GL_CURRENT_BIT 0x00000001
#define GL_LINE_BIT 0x00000004
#define GL_POLYGON_BIT 0x00000008
#define GL_PIXEL_MODE_BIT 0x00000020
#define GL_LIGHTING_BIT 0x00000040
#define GL_FOG_BIT 0x00000080
#define GL_DEPTH_BUFFER_BIT 0x00000100
#define GL_VIEWPORT_BIT 0x00000800
#define GL_TRANSFORM_BIT 0x00001000
#define GL_ENABLE_BIT 0x00002000
#define GL_COLOR_BUFFER_BIT 0x00004000
#define GL_SCISSOR_BIT 0x00080000
#define GL_ALL_ATTRIB_BITS 0x000FFFFF
#define GL_CLIENT_PIXEL_STORE_BIT 0x00000001

#define GL_UNPACK_ROW_LENGTH 0x0CF2
#define GL_UNPACK_SKIP_ROWS 0x0CF3
#define GL_UNPACK_SKIP_PIXELS 0x0CF4
#define GL_UNPACK_ALIGNMENT 0x0CF5
#define GL_PACK_ROW_LENGTH 0x0D02
#define GL_PACK_SKIP_ROWS 0x0D03
#define GL_PACK_SKIP_PIXELS 0x0D04
#define GL_PACK_ALIGNMENT 0x0D05

#define GL_UNSIGNED_BYTE 0x1401
#define GL_RGB 0x1907
#define GL_RGBA 0x1908
#define GL_BGR_EXT 0x80E0

#define GLU_FILL 100012
#define GLU_LINE 100011
#define GLU_POINT 100010
#define GLU_SILHOUETTE 100013

// --- functions -----------------------------------------------------------------
#define glBegin q3dglBegin
#define glEnd q3dglEnd
#define glVertex3d q3dglVertex3d
#define glVertex3dv q3dglVertex3dv
#define glVertex2d q3dglVertex2d
#define glNormal3d q3dglNormal3d
#define glColor3ub q3dglColor3ub
#define glColor3d q3dglColor3d
#define glColor4d q3dglColor4d
#define glEnable q3dglEnable
#define glDisable q3dglDisable
#define glIsEnabled q3dglIsEnabled
#define glMatrixMode q3dglMatrixMode
#define glLoadIdentity q3dglLoadIdentity
#define glPushMatrix q3dglPushMatrix
#define glPopMatrix q3dglPopMatrix
#define glTranslated q3dglTranslated
#define glRotated q3dglRotated
#define glScaled q3dglScaled
#define glMultMatrixd q3dglMultMatrixd
#define glFrustum q3dglFrustum
#define glOrtho q3dglOrtho
#define glGetDoublev q3dglGetDoublev
#define glViewport q3dglViewport
#define glScissor q3dglScissor
#define glClearColor q3dglClearColor
#define glClear q3dglClear
#define glColorMask q3dglColorMask
#define glBlendFunc q3dglBlendFunc
#define glLineWidth q3dglLineWidth
#define glPolygonMode q3dglPolygonMode
#define glShadeModel q3dglShadeModel
#define glLightfv q3dglLightfv
#define glLightModelfv q3dglLightModelfv
#define glMaterialfv q3dglMaterialfv
#define glMaterialf q3dglMaterialf
#define glFogi q3dglFogi
#define glFogf q3dglFogf
#define glFogfv q3dglFogfv
#define glHint q3dglHint
#define glPushAttrib q3dglPushAttrib
#define glPopAttrib q3dglPopAttrib
#define glPushClientAttrib q3dglPushClientAttrib
#define glPopClientAttrib q3dglPopClientAttrib
#define glPixelStorei q3dglPixelStorei
#define glPixelZoom q3dglPixelZoom
#define glRasterPos2i q3dglRasterPos2i
#define glBitmap q3dglBitmap
#define glDrawPixels q3dglDrawPixels
#define glReadPixels q3dglReadPixels
#define glReadBuffer q3dglReadBuffer
#define glDrawBuffer q3dglDrawBuffer
#define glFlush q3dglFlush
#define glFinish q3dglFinish
#define glGetError q3dglGetError
#define gluNewQuadric q3dgluNewQuadric
#define gluDeleteQuadric q3dgluDeleteQuadric
#define gluQuadricDrawStyle q3dgluQuadricDrawStyle
#define gluSphere q3dgluSphere
#define gluCylinder q3dgluCylinder
#define gluDisk q3dgluDisk

void q3dglBegin(GLenum mode);
void q3dglEnd();
void q3dglVertex3d(GLdouble x, GLdouble y, GLdouble z);
void q3dglVertex3dv(const GLdouble* v);
void q3dglVertex2d(GLdouble x, GLdouble y);
void q3dglNormal3d(GLdouble x, GLdouble y, GLdouble z);
void q3dglColor3ub(GLubyte r, GLubyte g, GLubyte b);
void q3dglColor3d(GLdouble r, GLdouble g, GLdouble b);
void q3dglColor4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a);
void q3dglEnable(GLenum cap);
void q3dglDisable(GLenum cap);
GLboolean q3dglIsEnabled(GLenum cap);
void q3dglMatrixMode(GLenum mode);
void q3dglLoadIdentity();
void q3dglPushMatrix();
void q3dglPopMatrix();
void q3dglTranslated(GLdouble x, GLdouble y, GLdouble z);
void q3dglRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z);
void q3dglScaled(GLdouble x, GLdouble y, GLdouble z);
void q3dglMultMatrixd(const GLdouble* m);
void q3dglFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f);
void q3dglOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f);
void q3dglGetDoublev(GLenum pname, GLdouble* out);
void q3dglViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void q3dglScissor(GLint x, GLint y, GLsizei width, GLsizei height);
void q3dglClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
void q3dglClear(GLbitfield mask);
void q3dglColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
void q3dglBlendFunc(GLenum src, GLenum dst);
void q3dglLineWidth(GLfloat width);
void q3dglPolygonMode(GLenum face, GLenum mode);
void q3dglShadeModel(GLenum mode);
void q3dglLightfv(GLenum light, GLenum pname, const GLfloat* params);
void q3dglLightModelfv(GLenum pname, const GLfloat* params);
void q3dglMaterialfv(GLenum face, GLenum pname, const GLfloat* params);
void q3dglMaterialf(GLenum face, GLenum pname, GLfloat param);
void q3dglFogi(GLenum pname, GLint param);
void q3dglFogf(GLenum pname, GLfloat param);
void q3dglFogfv(GLenum pname, const GLfloat* params);
void q3dglHint(GLenum target, GLenum mode);
void q3dglPushAttrib(GLbitfield mask);
void q3dglPopAttrib();
void q3dglPushClientAttrib(GLbitfield mask);
void q3dglPopClientAttrib();
void q3dglPixelStorei(GLenum pname, GLint param);
void q3dglPixelZoom(GLfloat x, GLfloat y);
void q3dglRasterPos2i(GLint x, GLint y);
void q3dglBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                 const GLubyte* bitmap);
void q3dglDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels);
void q3dglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels);
void q3dglReadBuffer(GLenum mode);
void q3dglDrawBuffer(GLenum mode);
void q3dglFlush();
void q3dglFinish();
GLenum q3dglGetError();

class GLUquadric;
typedef GLUquadric GLUquadricObj;
GLUquadric* q3dgluNewQuadric();
void q3dgluDeleteQuadric(GLUquadric* quadric);
void q3dgluQuadricDrawStyle(GLUquadric* quadric, GLenum style);
void q3dgluSphere(GLUquadric* quadric, GLdouble radius, GLint slices, GLint stacks);
void q3dgluCylinder(GLUquadric* quadric, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks);
void q3dgluDisk(GLUquadric* quadric, GLdouble inner, GLdouble outer, GLint slices, GLint loops);

// --- the context ---------------------------------------------------------------

// Makes the WebGL 2 context on the canvas of the CSS selector ("#canvas"),
// with a depth buffer, no antialiasing and a drawing buffer that keeps its
// pixels between frames, and makes it current. False when the browser gives
// no WebGL 2 context.
bool q3dglCreateContext(const char* canvasSelector);

// Frame pacing, for a host that draws a share of its work every animation
// frame: q3dglMarkFrame puts a fence after everything drawn so far, and
// q3dglFrameBusy says whether the GPU still has two frames' shares to draw.
// A host that draws no more while it is busy keeps the GPU fed and its
// queue short, so that no frame waits on a backlog.
void q3dglMarkFrame();
bool q3dglFrameBusy();

// Frames shown less often than drawn: while held, what is drawn is kept
// (in order, nothing of it on the canvas yet) until q3dglRelease sends it
// all at once, so that the browser shows one frame for the animation
// frames that drew it; glFinish, glReadPixels and q3dglMarkFrame release
// first, glFlush does not. q3dglRelease says whether anything was held.
// q3dglHoldDrawing(false) releases and draws at once from then on.
void q3dglHoldDrawing(bool hold);
bool q3dglRelease();
