// A bare WGL program that draws what a growth draws, without the saver: a
// full-screen window with the saver's pixel format (single-buffered, 24
// colour and 32 depth bits), N lit six-sided prisms (GLU cylinders, 6
// slices, 1 stack) at random places, drawn into the front buffer. What it
// measures is Wine's and Mesa's cost of showing them:
//
//   bare_wgl.exe N node   a glFlush after every prism (as the saver showed
//                         a node on one monitor before it shared one flush
//                         among a display frame's nodes)
//   bare_wgl.exe N frame  a glFlush at most once per 16 ms, and one at the end
//   bare_wgl.exe N none   no flush until the end (the drawing alone)
//
// and after the mode the prisms' slices and stacks (6 and 1; more make each
// node heavier to draw: 24 24 is about the vertices of a default node with
// its links).
//
// It prints "prisms=N seconds=S cpu=C" (wall seconds of the drawing, and
// the process's CPU seconds over it, every thread) and ends. Built by hand
// (bench/hosts/cost_bench.py --bare does it):
//
//   i686-w64-mingw32-g++ -O2 -static -o bare_wgl.exe bench/windows/bare_wgl.cpp -lopengl32 -lglu32 -lgdi32
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double Seconds() {
  LARGE_INTEGER now, rate;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&rate);
  return static_cast<double>(now.QuadPart) / static_cast<double>(rate.QuadPart);
}

double CpuSeconds() {
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  auto value = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
  };
  return value(kernel) + value(user);
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcA(window, message, w, l);
}

void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

}  // namespace

int main(int argc, char** argv) {
  const int prisms = argc > 1 ? std::atoi(argv[1]) : 2000;
  const char* mode = argc > 2 ? argv[2] : "node";
  const int slices = argc > 3 ? std::atoi(argv[3]) : 6, stacks = argc > 4 ? std::atoi(argv[4]) : 1;
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  WNDCLASSA type{};
  type.lpfnWndProc = Procedure;
  type.hInstance = GetModuleHandleA(nullptr);
  type.lpszClassName = "BareWgl";
  type.style = CS_OWNDC;
  RegisterClassA(&type);
  HWND window = CreateWindowExA(WS_EX_TOPMOST, "BareWgl", "bare wgl", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                nullptr, nullptr, type.hInstance, nullptr);
  HDC dc = GetDC(window);
  PIXELFORMATDESCRIPTOR format{};
  format.nSize = sizeof format;
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 24;
  format.cDepthBits = 32;
  format.iLayerType = PFD_MAIN_PLANE;
  if (!SetPixelFormat(dc, ChoosePixelFormat(dc, &format), &format)) return 2;
  HGLRC context = wglCreateContext(dc);
  if (!context || !wglMakeCurrent(dc, context)) return 3;
  for (int i = 0; i < 20; ++i) {  // let the window be mapped and shown
    Pump();
    Sleep(50);
  }

  glDrawBuffer(GL_FRONT);
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFlush();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, static_cast<double>(width) / height, 1.0, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(0, 0, -30);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  GLUquadric* quadric = gluNewQuadric();
  std::srand(1000);
  auto random = [] { return static_cast<double>(std::rand()) / RAND_MAX; };

  const double began = Seconds(), cpuBegan = CpuSeconds();
  double flushed = began;
  for (int i = 0; i < prisms; ++i) {
    glPushMatrix();
    glTranslated(random() * 30 - 15, random() * 18 - 9, random() * 10 - 5);
    glRotated(random() * 360, random(), random(), random());
    glColor3d(0.3 + 0.7 * random(), 0.3 + 0.7 * random(), 0.3 + 0.7 * random());
    gluCylinder(quadric, 0.3, 0.3, 0.6, slices, stacks);
    glPopMatrix();
    if (std::strcmp(mode, "node") == 0) {
      glFlush();
    } else if (std::strcmp(mode, "frame") == 0 && Seconds() - flushed >= 0.016) {
      glFlush();
      flushed = Seconds();
    }
    Pump();
  }
  glFinish();
  const double seconds = Seconds() - began, cpu = CpuSeconds() - cpuBegan;
  std::printf("prisms=%d mode=%s slices=%d stacks=%d size=%dx%d seconds=%.3f cpu=%.3f\n", prisms, mode, slices,
              stacks, width, height, seconds, cpu);
  std::fflush(stdout);
  gluDeleteQuadric(quadric);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return 0;
}
