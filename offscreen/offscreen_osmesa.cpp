// The offscreen context through Mesa's OSMesa: a colour buffer in memory.
// Asks for 32 depth bits like the saver's pixel format; Mesa gives what it
// has (24 on llvmpipe).
#include <GL/osmesa.h>

#include <vector>

#include "offscreen/offscreen_context.h"

namespace quindle {

namespace {

constexpr GLint DepthBits = 32;

struct TOSMesaOffscreen : TOffscreenContext {
  OSMesaContext context = nullptr;
  std::vector<unsigned char> buffer;  // read only through OpenGL: llvmpipe copies into it on a flush
  int width = 0, height = 0;
  void MakeCurrent() override { OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, width, height); }
  ~TOSMesaOffscreen() override {
    if (context) {
      OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
      OSMesaDestroyContext(context);
    }
  }
};

}  // namespace

std::unique_ptr<TOffscreenContext> CreateOffscreenContext(int width, int height, std::string& error) {
  auto result = std::make_unique<TOSMesaOffscreen>();
  result->context = OSMesaCreateContextExt(OSMESA_RGBA, DepthBits, 0, 0, nullptr);
  if (!result->context) {
    error = "OSMesa could not create an OpenGL context";
    return nullptr;
  }
  result->buffer.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  result->width = width;
  result->height = height;
  if (!OSMesaMakeCurrent(result->context, result->buffer.data(), GL_UNSIGNED_BYTE, width, height)) {
    error = "OSMesa could not make its context current";
    return nullptr;
  }
  return result;
}

}  // namespace quindle
