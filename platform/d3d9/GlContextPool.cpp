/*
 * Keeps a small list of idle GLX contexts, matched by visual and screen and guarded by one mutex,
 * and readies a context by building its objects and drawing one frame off-screen. Take removes a
 * match, Put evicts the oldest entry when the list is full, Offer refuses when it is full, and
 * Clear destroys every entry on the shared X display.
 */
#include "GlContextPool.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "glwarmup.h"
#include "x11display.h"

namespace {

// Few wait: one per window that had a device is all the program ever needs.
constexpr std::size_t kMaxIdle = 2;

std::mutex g_mutex;
// Never freed: contexts may wait until the process ends.
std::vector<IdleContext>& Idle() {
  // Allocated on first use and never deleted, so no static destructor runs at exit; every access
  // below holds g_mutex.
  static auto* idle = new std::vector<IdleContext>;
  return *idle;
}

// One small frame into a pbuffer of the window's pixel format (DrawWarmUpFrame).
void DrawOnce(Display* display, GLXFBConfig config, GLXContext context, GlContextObjects& objects) {
  constexpr int kSize = 64;
  const int attributes[] = {GLX_PBUFFER_WIDTH, kSize, GLX_PBUFFER_HEIGHT, kSize, None};
  const GLXPbuffer pbuffer = glXCreatePbuffer(display, config, attributes);
  if (!pbuffer) return;
  if (glXMakeContextCurrent(display, pbuffer, pbuffer, context)) DrawWarmUpFrame(objects, kSize);
  glXMakeContextCurrent(display, None, None, context);
  glXDestroyPbuffer(display, pbuffer);
}

}  // namespace

bool PrepareContext(Display* display, GLXFBConfig config, GLXContext context, GlContextObjects* objects) {
  // The context is bound with no drawable; Build runs only if the bind succeeds, and the warm-up
  // frame is drawn only when both succeed.
  const bool built = glXMakeContextCurrent(display, None, None, context) && objects->Build();
  if (built) DrawOnce(display, config, context, *objects);
  // Unbinds in every case, failure included, so no context stays current on the calling thread.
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
  // With kMaxIdle at 2 and two waiting, the front (the one pushed earliest) is destroyed before
  // the new one is appended, so the list never grows past two.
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
