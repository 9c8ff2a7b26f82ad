// What both of the host's EGL users (the surface, wayland/egl_surface.h, and
// the thread that fills its buffers, wayland/shm_copier.h) need: an
// extension looked up by name.
#pragma once

#include <cstring>

namespace quindle {

// Whether a space-separated extension list (eglQueryString's, or
// glGetString(GL_EXTENSIONS)) names word as a whole word; a null list names
// nothing. "EGL_EXT_buffer_age" is not found in "EGL_EXT_buffer_age_x".
inline bool HasExtension(const char* list, const char* word) {
  if (list == nullptr) return false;
  const std::size_t n = std::strlen(word);
  for (const char* at = std::strstr(list, word); at != nullptr; at = std::strstr(at + 1, word))
    if ((at == list || at[-1] == ' ') && (at[n] == ' ' || at[n] == '\0')) return true;
  return false;
}

}  // namespace quindle
