#include "gl11/backend.h"

#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace q3dgl {

namespace {

// The vertex shader passes everything through: the vertices come lit and
// in clip coordinates. The fragment shader applies the line coverage (to
// alpha, which the blend then uses as OpenGL's smooth lines do) and the
// linear fog, the factor clamped per fragment as OpenGL computes it.
const char* const VertexSource = R"(#version 300 es
in vec4 position;
in vec4 color;
in float fog;
in vec4 edge;
out vec4 vColor;
out float vFog;
out vec4 vEdge;
void main() {
  gl_Position = position;
  vColor = color;
  vFog = fog;
  vEdge = edge;
}
)";

const char* const FragmentSource = R"(#version 300 es
precision highp float;
in vec4 vColor;
in float vFog;
in vec4 vEdge;
uniform bool useFog;
uniform vec3 fogColor;
out vec4 fragColor;
void main() {
  float across = clamp(vEdge.y - abs(vEdge.x), 0.0, 1.0);
  float along = clamp(vEdge.w - abs(vEdge.z), 0.0, 1.0);
  vec4 c = vColor;
  c.a *= across * along;
  if (useFog) c.rgb = mix(fogColor, c.rgb, clamp(vFog, 0.0, 1.0));
  fragColor = c;
}
)";

struct TBackend {
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  GLuint program = 0, buffer = 0, indexBuffer = 0, vertexArray = 0;
  GLint useFog = -1, fogColor = -1;
  TRasterState state;      // what the gathered triangles are drawn under
  TRasterState applied;    // what WebGL has now
  bool appliedValid = false;
  std::vector<TRasterVertex> pending;
  std::vector<std::uint32_t> pendingIndices;
  std::size_t bufferBytes = 0, indexBytes = 0;
  // The fences of the newest frames, oldest first.
  std::vector<GLsync> frameFences;
  // While held (HoldDrawing): the draws and clears not yet sent to WebGL,
  // in order, their triangles' vertices and indices in heldVertices and
  // heldIndices (each draw's indices count from its first vertex).
  struct THeld {
    bool Clear;
    TRasterState State;
    std::size_t FirstVertex, VertexCount, FirstIndex, IndexCount;  // a draw
    bool Color, Depth;                                              // a clear
    float Rgba[4];
  };
  bool holding = false;
  std::vector<THeld> held;
  std::vector<TRasterVertex> heldVertices;
  std::vector<std::uint32_t> heldIndices;
};

// Frames the GPU may have queued before the next draws nothing: one being
// drawn while the next waits, so that the GPU never idles between frames,
// and no deeper, so that no frame waits on a backlog.
constexpr std::size_t QueuedFrames = 2;

TBackend backend;

GLuint Compile(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "gl11: shader: %s\n", log);
  }
  return shader;
}

void Apply(const TRasterState& s) {
  TRasterState& a = backend.applied;
  const bool all = !backend.appliedValid;
  if (all || s.DepthTest != a.DepthTest) (s.DepthTest ? glEnable : glDisable)(GL_DEPTH_TEST);
  if (all || s.Blend != a.Blend) (s.Blend ? glEnable : glDisable)(GL_BLEND);
  if (all || s.BlendSrc != a.BlendSrc || s.BlendDst != a.BlendDst) glBlendFunc(s.BlendSrc, s.BlendDst);
  if (all || std::memcmp(s.ColorMask, a.ColorMask, sizeof s.ColorMask) != 0)
    glColorMask(s.ColorMask[0], s.ColorMask[1], s.ColorMask[2], s.ColorMask[3]);
  if (all || s.Scissor != a.Scissor) (s.Scissor ? glEnable : glDisable)(GL_SCISSOR_TEST);
  if (all || std::memcmp(s.ScissorBox, a.ScissorBox, sizeof s.ScissorBox) != 0)
    glScissor(s.ScissorBox[0], s.ScissorBox[1], s.ScissorBox[2], s.ScissorBox[3]);
  if (all || std::memcmp(s.Viewport, a.Viewport, sizeof s.Viewport) != 0)
    glViewport(s.Viewport[0], s.Viewport[1], s.Viewport[2], s.Viewport[3]);
  if (all || s.Fog != a.Fog) glUniform1i(backend.useFog, s.Fog ? 1 : 0);
  if (all || std::memcmp(s.FogColor, a.FogColor, sizeof s.FogColor) != 0)
    glUniform3f(backend.fogColor, s.FogColor[0], s.FogColor[1], s.FogColor[2]);
  a = s;
  backend.appliedValid = true;
}

}  // namespace

bool TRasterState::operator==(const TRasterState& o) const {
  return DepthTest == o.DepthTest && Blend == o.Blend && BlendSrc == o.BlendSrc && BlendDst == o.BlendDst &&
         std::memcmp(ColorMask, o.ColorMask, sizeof ColorMask) == 0 && Scissor == o.Scissor &&
         std::memcmp(ScissorBox, o.ScissorBox, sizeof ScissorBox) == 0 &&
         std::memcmp(Viewport, o.Viewport, sizeof Viewport) == 0 && Fog == o.Fog &&
         std::memcmp(FogColor, o.FogColor, sizeof FogColor) == 0;
}

bool CreateContext(const char* canvasSelector) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = false;
  attributes.depth = true;
  attributes.stencil = false;
  // One sample a pixel, as the native hosts draw: the same edges.
  attributes.antialias = false;
  // The structure is drawn node by node over the frames before: the
  // drawing buffer (colour and depth) must keep its contents.
  attributes.preserveDrawingBuffer = true;
  attributes.premultipliedAlpha = false;
  attributes.failIfMajorPerformanceCaveat = false;
  backend.context = emscripten_webgl_create_context(canvasSelector, &attributes);
  if (backend.context <= 0) return false;
  emscripten_webgl_make_context_current(backend.context);

  backend.program = glCreateProgram();
  glAttachShader(backend.program, Compile(GL_VERTEX_SHADER, VertexSource));
  glAttachShader(backend.program, Compile(GL_FRAGMENT_SHADER, FragmentSource));
  glBindAttribLocation(backend.program, 0, "position");
  glBindAttribLocation(backend.program, 1, "color");
  glBindAttribLocation(backend.program, 2, "fog");
  glBindAttribLocation(backend.program, 3, "edge");
  glLinkProgram(backend.program);
  GLint linked = 0;
  glGetProgramiv(backend.program, GL_LINK_STATUS, &linked);
  if (!linked) return false;
  glUseProgram(backend.program);
  backend.useFog = glGetUniformLocation(backend.program, "useFog");
  backend.fogColor = glGetUniformLocation(backend.program, "fogColor");

  glGenVertexArrays(1, &backend.vertexArray);
  glBindVertexArray(backend.vertexArray);
  glGenBuffers(1, &backend.buffer);
  glBindBuffer(GL_ARRAY_BUFFER, backend.buffer);
  glGenBuffers(1, &backend.indexBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, backend.indexBuffer);
  // Room for a frame's share of a growth from the start (a buffer grown
  // while drawing costs a frame).
  backend.bufferBytes = 8 << 20;
  backend.indexBytes = 4 << 20;
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(backend.bufferBytes), nullptr, GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(backend.indexBytes), nullptr, GL_STREAM_DRAW);
  const GLsizei stride = sizeof(TRasterVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(TRasterVertex, X)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(TRasterVertex, R)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(TRasterVertex, Fog)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(TRasterVertex, Across)));
  // OpenGL's defaults where WebGL's differ: none for depth (LESS, range
  // 0..1, cleared to 1). The pipeline culls on the CPU.
  glDisable(GL_CULL_FACE);
  glDisable(GL_DITHER);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  backend.appliedValid = false;
  // A black triangle over the first pixel, drawn and waited for under each
  // state a scene draws with (depth test and blending each on and off): a
  // software renderer compiles its code for a state at the first draw
  // under it, here rather than in the first frames of a growth. Every run
  // clears the picture first.
  const TRasterVertex point[3] = {{-1, -1, 0, 1, 0, 0, 0, 255, 1, 0, 1, 0, 1},
                                  {3, -1, 0, 1, 0, 0, 0, 255, 1, 0, 1, 0, 1},
                                  {-1, 3, 0, 1, 0, 0, 0, 255, 1, 0, 1, 0, 1}};
  const std::uint32_t triangle[3] = {0, 1, 2};
  for (int k = 0; k < 4; ++k) {
    TRasterState state;
    state.DepthTest = (k & 1) != 0;
    state.Blend = (k & 2) != 0;
    state.BlendSrc = GL_SRC_ALPHA;
    state.BlendDst = GL_ONE_MINUS_SRC_ALPHA;
    state.Viewport[2] = state.Viewport[3] = 1;
    SetState(state);
    AddTriangles(point, 3, triangle, 3);
    DrawPending();
  }
  MarkFrame();
  Finish();
  FrameBusy();
  return true;
}

void SetState(const TRasterState& state) {
  if (!backend.pendingIndices.empty() && state != backend.state) DrawPending();
  backend.state = state;
}

void AddTriangles(const TRasterVertex* vertices, std::size_t vertexCount, const std::uint32_t* indices,
                  std::size_t indexCount) {
  const auto base = static_cast<std::uint32_t>(backend.pending.size());
  backend.pending.insert(backend.pending.end(), vertices, vertices + vertexCount);
  for (std::size_t i = 0; i < indexCount; ++i) backend.pendingIndices.push_back(base + indices[i]);
}

namespace {

// Sends one draw to WebGL: the triangles over vertices under state.
void SendDraw(const TRasterState& state, const TRasterVertex* vertices, std::size_t vertexCount,
              const std::uint32_t* indices, std::size_t indexCount) {
  Apply(state);
  const std::size_t bytes = vertexCount * sizeof(TRasterVertex);
  if (bytes > backend.bufferBytes) {
    backend.bufferBytes = bytes * 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(backend.bufferBytes), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices);
  const std::size_t indexBytes = indexCount * sizeof(std::uint32_t);
  if (indexBytes > backend.indexBytes) {
    backend.indexBytes = indexBytes * 2;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(backend.indexBytes), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(indexBytes), indices);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, nullptr);
}

void SendClear(bool color, bool depth, const float rgba[4], const TRasterState& state) {
  Apply(state);
  GLbitfield mask = 0;
  if (color) {
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (depth) mask |= GL_DEPTH_BUFFER_BIT;
  if (mask != 0) glClear(mask);
}

}  // namespace

void DrawPending() {
  if (backend.pendingIndices.empty()) {
    backend.pending.clear();
    return;
  }
  if (backend.holding) {
    TBackend::THeld draw{};
    draw.State = backend.state;
    draw.FirstVertex = backend.heldVertices.size();
    draw.VertexCount = backend.pending.size();
    draw.FirstIndex = backend.heldIndices.size();
    draw.IndexCount = backend.pendingIndices.size();
    backend.heldVertices.insert(backend.heldVertices.end(), backend.pending.begin(), backend.pending.end());
    backend.heldIndices.insert(backend.heldIndices.end(), backend.pendingIndices.begin(),
                               backend.pendingIndices.end());
    backend.held.push_back(draw);
  } else {
    SendDraw(backend.state, backend.pending.data(), backend.pending.size(), backend.pendingIndices.data(),
             backend.pendingIndices.size());
  }
  backend.pending.clear();
  backend.pendingIndices.clear();
}

void Clear(bool color, bool depth, const float rgba[4], const TRasterState& state) {
  DrawPending();
  if (backend.holding) {
    TBackend::THeld clear{};
    clear.Clear = true;
    clear.State = state;
    clear.Color = color;
    clear.Depth = depth;
    std::memcpy(clear.Rgba, rgba, sizeof clear.Rgba);
    backend.held.push_back(clear);
    return;
  }
  SendClear(color, depth, rgba, state);
}

void HoldDrawing(bool hold) {
  if (!hold) Release();
  backend.holding = hold;
}

bool Release() {
  DrawPending();
  const bool any = !backend.held.empty();
  for (const TBackend::THeld& h : backend.held) {
    if (h.Clear)
      SendClear(h.Color, h.Depth, h.Rgba, h.State);
    else
      SendDraw(h.State, backend.heldVertices.data() + h.FirstVertex, h.VertexCount,
               backend.heldIndices.data() + h.FirstIndex, h.IndexCount);
  }
  backend.held.clear();
  backend.heldVertices.clear();
  backend.heldIndices.clear();
  return any;
}

void ReadPixels(int x, int y, int width, int height, void* out, int alignment, int rowLength, int skipPixels,
                int skipRows) {
  Release();
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
  glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
  glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

void Flush() {
  DrawPending();
  // Held: nothing sent yet, nothing to flush (Release sends it).
  if (!backend.holding) glFlush();
}

void Finish() {
  Release();
  glFinish();
}

void MarkFrame() {
  Release();
  backend.frameFences.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  glFlush();
}

bool FrameBusy() {
  std::vector<GLsync>& fences = backend.frameFences;
  while (!fences.empty() && glClientWaitSync(fences.front(), 0, 0) != GL_TIMEOUT_EXPIRED) {
    glDeleteSync(fences.front());
    fences.erase(fences.begin());
  }
  return fences.size() >= QueuedFrames;
}

}  // namespace q3dgl
