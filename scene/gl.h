// OpenGL 1.1 and GLU headers for every platform. Under MinGW, <GL/gl.h>
// needs the calling-convention macros of <windows.h>; this is the only
// scene header that lets windows.h in, and only on Windows. In the browser
// build (Emscripten) there is no OpenGL 1.1: the same calls go to the
// subset of our own over WebGL 2 (gl11/gl11.h), under names of its own.
#pragma once

#if defined(__EMSCRIPTEN__)
#include "gl11/gl11.h"
#else
#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glu.h>
#endif
