#include "scene/scene_state.h"

#include "scene/gl.h"

namespace quindle {

namespace {

// Eye distances in grid units.
constexpr double NearPlane = 1.5;
constexpr double FarPlane = 50.0;

const GLfloat ModelAmbient[4] = {0.21f, 0.21f, 0.21f, 1.0f};
const GLfloat LightAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const GLfloat LightDiffuse[4] = {0.7f, 0.7f, 0.7f, 1.0f};
const GLfloat LightSpecular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// w = 0: a directional light. Set under the camera, so it turns with the tilt.
const GLfloat LightPosition[4] = {100.0f, 200.0f, 300.0f, 0.0f};
const GLfloat MaterialSpecular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr GLfloat MaterialShininess = 128.0f;
constexpr GLfloat LineWidth = 1.5f;
const GLfloat FogColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace

double FogStart(double diagonal) { return diagonal / 10 + 1; }

double FogEnd(double diagonal, int fogDensity) {
  const int clearPercent = 100 - fogDensity;  // an integer, as stored
  return (diagonal + 1) + (clearPercent / 100.0 * 3) * diagonal;
}

void SetupProjection(std::uint32_t width, std::uint32_t height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double aspect = static_cast<double>(width) / static_cast<double>(height);
  glFrustum(-aspect, aspect, -1.0, 1.0, NearPlane, FarPlane);  // square pixels
}

void SetupCamera(const TRunValues& run) {
  glMatrixMode(GL_MODELVIEW);  // stays so for the rest of the run
  glLoadIdentity();
  glTranslated(0, 0, -(run.Diagonal / 2 + 1));
  // After the translation: the structure turns about the model origin, which
  // stays on the line of sight. The axis lies in the positive octant.
  glRotated(run.CameraTilt.Angle, run.CameraTilt.X, run.CameraTilt.Y, run.CameraTilt.Z);
}

void SetupSceneState(TBuildSurface& surface, const TSceneSettings& settings, double diagonal) {
  glClearColor(0, 0, 0, 0);
  glClear(GL_DEPTH_BUFFER_BIT);
  if (settings.ClearScreen || !surface.HasDesktop()) {
    glClear(GL_COLOR_BUFFER_BIT);
  } else {
    // The frozen desktop, 1:1; OpenGL draws over it.
    surface.CopyFromSnapshot({0, 0, static_cast<int>(surface.Width()), static_cast<int>(surface.Height())});
  }

  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);

  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ModelAmbient);
  glLightfv(GL_LIGHT0, GL_AMBIENT, LightAmbient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, LightDiffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, LightSpecular);
  glLightfv(GL_LIGHT0, GL_POSITION, LightPosition);

  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, MaterialSpecular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, MaterialShininess);
  // glColorMaterial keeps its default: the colour sets ambient and diffuse
  // of both faces; the specular above stays white.
  glEnable(GL_COLOR_MATERIAL);

  glShadeModel(settings.FlatShading ? GL_FLAT : GL_SMOOTH);

  glEnable(GL_CULL_FACE);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(LineWidth);

  glPolygonMode(GL_FRONT_AND_BACK, settings.Wireframe ? GL_LINE : GL_FILL);

  if (settings.UseFog) {
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glHint(GL_FOG_HINT, GL_NICEST);
    glFogfv(GL_FOG_COLOR, FogColor);
    glFogf(GL_FOG_START, static_cast<GLfloat>(FogStart(diagonal)));
    glFogf(GL_FOG_END, static_cast<GLfloat>(FogEnd(diagonal, settings.FogDensity)));
    glEnable(GL_FOG);
  } else {
    glDisable(GL_FOG);  // every run sets it again: the context keeps state between runs
  }
}

}  // namespace quindle
