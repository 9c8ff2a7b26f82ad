// OpenGL 1.1 and GLU headers for every platform. Under MinGW, <GL/gl.h>
// needs the calling-convention macros of <windows.h>; this is the only
// scene header that lets windows.h in, and only on Windows.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glu.h>
