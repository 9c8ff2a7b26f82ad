// The platform part of the offscreen surface: an OpenGL context with a
// single-buffered RGBA colour buffer and a depth buffer of its own, current
// on the calling thread while it lives. One implementation per platform.
#pragma once

#include <memory>
#include <string>

namespace quindle {

struct TOffscreenContext {
  virtual ~TOffscreenContext() = default;
  // Makes the context current on the calling thread again (after another
  // surface's context was).
  virtual void MakeCurrent() = 0;
};

// A current context of width x height pixels, or null with error set.
std::unique_ptr<TOffscreenContext> CreateOffscreenContext(int width, int height, std::string& error);

}  // namespace quindle
