#include "GlContextPool.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "x11display.h"

namespace {

// Few wait: one per window that had a device is all the program ever needs.
constexpr std::size_t kMaxIdle = 2;

std::mutex g_mutex;
// Never freed: contexts may wait until the process ends.
std::vector<IdleContext>& Idle() {
  static auto* idle = new std::vector<IdleContext>;
  return *idle;
}

// One small frame drawn as the scene draws its planes (a texture of the scene's format and
// filters on a strip the device's way, into a buffer of the window's pixel format), so that a
// rasteriser that makes code for each state makes it now rather than for the first movie
// frame. The device sets all of this state again.
void DrawOnce(Display* display, GLXFBConfig config, GLXContext context, GlContextObjects& objects) {
  constexpr int kSize = 64;
  const int attributes[] = {GLX_PBUFFER_WIDTH, kSize, GLX_PBUFFER_HEIGHT, kSize, None};
  const GLXPbuffer pbuffer = glXCreatePbuffer(display, config, attributes);
  if (!pbuffer) return;
  if (glXMakeContextCurrent(display, pbuffer, pbuffer, context)) {
    GLuint texture = 0, buffer = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::uint32_t texels[9] = {};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 3, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glSamplerParameteri(objects.sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(objects.sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(objects.sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(objects.sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindSampler(0, objects.sampler);
    // A strip's four corners as the plug-ins give them: x, y, z, u, v.
    const DeviceVertex vertices[] = {{-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}, {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}};
    glBindVertexArray(objects.vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    BindDeviceVertices(buffer, 0, sizeof(DeviceVertex));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    objects.fixed.SetMode(GlFixedFunctionProgram::Mode::Textured);
    objects.fixed.Use();
    objects.fixed.SetMatrix(identity);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    StripAsTriangles strip;
    strip.Draw(0, 2);
    glFinish();
    UnbindDeviceVertices();
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
  }
  glXMakeContextCurrent(display, None, None, context);
  glXDestroyPbuffer(display, pbuffer);
}

}  // namespace

bool PrepareContext(Display* display, GLXFBConfig config, GLXContext context, GlContextObjects* objects) {
  const bool built = glXMakeContextCurrent(display, None, None, context) && objects->Build();
  if (built) DrawOnce(display, config, context, *objects);
  glXMakeCurrent(display, None, nullptr);
  return built;
}

namespace gl_context_pool {

bool Take(VisualID visual, int screen, IdleContext* taken) {
  std::lock_guard lock(g_mutex);
  auto& idle = Idle();
  for (auto it = idle.begin(); it != idle.end(); ++it) {
    if (it->visual != visual || it->screen != screen) continue;
    *taken = *it;
    idle.erase(it);
    return true;
  }
  return false;
}

void Put(const IdleContext& context) {
  std::lock_guard lock(g_mutex);
  auto& idle = Idle();
  if (idle.size() == kMaxIdle) {
    glXDestroyContext(SharedXDisplay(), idle.front().context);
    idle.erase(idle.begin());
  }
  idle.push_back(context);
}

bool Offer(const IdleContext& context) {
  std::lock_guard lock(g_mutex);
  auto& idle = Idle();
  if (idle.size() >= kMaxIdle) return false;
  idle.push_back(context);
  return true;
}

void Clear() {
  std::lock_guard lock(g_mutex);
  for (const IdleContext& context : Idle()) glXDestroyContext(SharedXDisplay(), context.context);
  Idle().clear();
}

}  // namespace gl_context_pool
