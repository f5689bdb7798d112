#include "GlxWindowContext.h"

#include <epoxy/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "glwarmup.h"
#include "starttrace.h"
#include "x11display.h"

namespace {

int Attribute(Display* display, GLXFBConfig config, int name) {
  int value = 0;
  return glXGetFBConfigAttrib(display, config, name, &value) == Success ? value : 0;
}

// A rasteriser that runs on the CPU (no acceleration reported by the driver). The config
// choice and the device's CPU frame path both go by this.
bool IsSoftwareRasteriser(Display* display, int screen) {
  if (!epoxy_has_glx_extension(display, screen, "GLX_MESA_query_renderer")) return false;
  unsigned accelerated = 1;
  return glXQueryRendererIntegerMESA(display, screen, 0, GLX_RENDERER_ACCELERATED_MESA, &accelerated) &&
         accelerated == 0;
}

// The window's own config, with the fewest extra buffers. A software rasteriser also takes a
// config of another visual that has the same pixel layout: it draws fastest with no depth,
// stencil or multisample buffer, and it puts the pixels on the window itself.
GLXFBConfig FindConfigForVisual(Display* display, int screen, const xcb_visualtype_t& windowVisual, int windowDepth) {
  const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                            GLX_DOUBLEBUFFER,  True,           GLX_RED_SIZE,    8,
                            GLX_GREEN_SIZE,    8,              GLX_BLUE_SIZE,   8,
                            None};
  const VisualID wanted = windowVisual.visual_id;
  const bool anyLikeVisual = IsSoftwareRasteriser(display, screen);
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
  GLXFBConfig found = nullptr;
  long best = 0;
  for (int i = 0; i < count; ++i) {
    XVisualInfo* info = glXGetVisualFromFBConfig(display, configs[i]);
    if (!info) continue;
    const bool same = info->visualid == wanted;
    const bool alike = info->depth == windowDepth && info->c_class == windowVisual._class &&
                       info->red_mask == windowVisual.red_mask && info->green_mask == windowVisual.green_mask &&
                       info->blue_mask == windowVisual.blue_mask;
    XFree(info);
    if (!same && !(anyLikeVisual && alike)) continue;
    // Lower is better: extra buffers first, then a caveat, then another visual than the window's.
    const long extra = Attribute(display, configs[i], GLX_DEPTH_SIZE) +
                       Attribute(display, configs[i], GLX_STENCIL_SIZE) + Attribute(display, configs[i], GLX_SAMPLES);
    const long caveat = Attribute(display, configs[i], GLX_CONFIG_CAVEAT) != GLX_NONE ? 2 : 0;
    const long score = extra * 4 + caveat + (same ? 0 : 1);
    if (!found || score < best) {
      found = configs[i];
      best = score;
    }
  }
  if (configs) XFree(configs);
  return found;
}

GLXContext CreateContext(Display* display, int screen, const xcb_visualtype_t& visual, int depth,
                         GLXFBConfig* chosen = nullptr) {
  GLXFBConfig config = FindConfigForVisual(display, screen, visual, depth);
  if (chosen) *chosen = config;
  if (!config || !epoxy_has_glx_extension(display, screen, "GLX_ARB_create_context_profile")) return nullptr;
  // Unbinding need not flush: one context, used by one thread at a time under the device lock.
  const bool flushControl = epoxy_has_glx_extension(display, screen, "GLX_ARB_context_flush_control");
  int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                             3,
                             GLX_CONTEXT_MINOR_VERSION_ARB,
                             3,
                             GLX_CONTEXT_PROFILE_MASK_ARB,
                             GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                             flushControl ? GLX_CONTEXT_RELEASE_BEHAVIOR_ARB : 0,
                             GLX_CONTEXT_RELEASE_BEHAVIOR_NONE_ARB,
                             None};
  return glXCreateContextAttribsARB(display, config, nullptr, True, contextAttributes);
}

// GLX is there or not for the life of the connection: asked once.
bool HasGlx(Display* display) {
  static std::atomic<bool> known{false};
  if (known) return true;
  int errorBase = 0, eventBase = 0;
  known = glXQueryExtension(display, &errorBase, &eventBase);
  return known;
}

// The number of the screen whose root is given, and the type of the visual on it; -1 when
// there is no such screen or visual.
int FindScreen(xcb_connection_t* connection, xcb_window_t root, xcb_visualid_t visual, xcb_visualtype_t* type) {
  int screen = 0;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it), ++screen) {
    if (it.data->root != root) continue;
    for (auto d = xcb_screen_allowed_depths_iterator(it.data); d.rem; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == visual) {
          *type = *v.data;
          return screen;
        }
    return -1;
  }
  return -1;
}

// A context that waits for the next device, with what the last one built in it.
struct IdleContext {
  GLXContext context;
  VisualID visual;
  int screen;
  // The window it drew into last, and that window's size.
  GLXDrawable drawable;
  unsigned width;
  unsigned height;
  GlContextObjects objects;
};

std::atomic<unsigned> g_onMadeAhead{0};

// Few wait: one per window that had a device is all the program ever needs.
constexpr std::size_t kMaxIdle = 2;

std::mutex g_idleMutex;
// Never freed: contexts may wait until the process ends.
std::vector<IdleContext>& Idle() {
  static auto* idle = new std::vector<IdleContext>;
  return *idle;
}

// One small frame drawn as the scene draws its planes (a texture of the scene's format and
// filters on a quad given as two triangles, into a buffer of the window's pixel format), so that
// a rasteriser that makes code for each state makes it now rather than for the first movie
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
    // x, y, z, u, v of a strip's four corners; its two triangles as the device lists them
    const float vertices[] = {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, -1, 1, 0, 0, 0, 1, 1, 0, 1, 0};
    const GLuint indices[] = {0, 1, 2, 2, 1, 3};
    glBindVertexArray(objects.vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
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
    glDrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr, 0);
    glFinish();
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
  }
  glXMakeContextCurrent(display, None, None, context);
  glXDestroyPbuffer(display, pbuffer);
}

// Loads the driver and makes a context for the default visual with the device's objects on a
// thread of its own, while the process starts; the first device takes it from the idle ones.
class WarmUp {
 public:
  ~WarmUp() { Finish(); }
  void Start() {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    try {
      thread_ = std::thread([this] {
        Run();
        std::lock_guard done(mutex_);
        done_ = true;
        finished_.notify_all();
      });
    } catch (const std::system_error&) {
      done_ = true;  // no thread to be had: the first device does it all
    }
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return !started_ || done_; });
  }
  // (from the thread that ends the process)
  void Finish() {
    Wait();
    if (thread_.joinable()) thread_.join();
  }
  // Finished, it may start again (for the tests).
  void Rewind() {
    Finish();
    std::lock_guard lock(mutex_);
    started_ = done_ = false;
  }

 private:
  static void Run() {
    Display* display = SharedXDisplay();
    if (!display || !HasGlx(display)) return;
    const int number = DefaultScreen(display);
    const VisualID visual = XVisualIDFromVisual(DefaultVisual(display, number));
    xcb_visualtype_t type{};
    const int screen = FindScreen(SharedXcbConnection(), RootWindow(display, number), visual, &type);
    if (screen < 0) return;
    GLXFBConfig config = nullptr;
    GLXContext context = CreateContext(display, screen, type, DefaultDepth(display, number), &config);
    if (!context) return;
    TraceStage("GL context made ahead");
    GlContextObjects objects;
    const bool built = glXMakeContextCurrent(display, None, None, context) && objects.Build();
    if (built) DrawOnce(display, config, context, objects);
    TraceStage("GL warm-up drawn");
    glXMakeCurrent(display, None, nullptr);
    std::lock_guard lock(g_idleMutex);
    auto& idle = Idle();
    if (built && idle.size() < kMaxIdle) {
      idle.push_back(IdleContext{context, visual, screen, None, 0, 0, objects});
    } else {
      glXDestroyContext(display, context);
    }
  }

  std::mutex mutex_;
  std::condition_variable finished_;
  bool started_ = false;
  bool done_ = false;
  std::thread thread_;
};

WarmUp& TheWarmUp() {
  static WarmUp warmUp;
  return warmUp;
}

}  // namespace

void StartGlWarmUp() { TheWarmUp().Start(); }

void FinishGlWarmUp() { TheWarmUp().Finish(); }

unsigned GlxWindowContext::OpenedOnContextMadeAhead() { return g_onMadeAhead; }

void GlxWindowContext::ForgetIdleContexts() {
  TheWarmUp().Rewind();
  std::lock_guard lock(g_idleMutex);
  for (const IdleContext& idle : Idle()) glXDestroyContext(SharedXDisplay(), idle.context);
  Idle().clear();
  g_onMadeAhead = 0;
}

GlxWindowContext::~GlxWindowContext() { Close(); }

namespace {
// The window's visual, its type, screen and depth, and its size; false when it is gone. Both
// questions in one round trip; a window that is gone is an answer, not an X error.
bool LookUp(xcb_connection_t* connection, xcb_window_t id, xcb_visualtype_t* type, int* screen, int* depth,
            unsigned* width, unsigned* height) {
  const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(connection, id);
  const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection, id);
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(connection, attributesCookie, nullptr);
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, geometryCookie, nullptr);
  const bool found = attributes && geometry &&
                     (*screen = FindScreen(connection, geometry->root, attributes->visual, type)) >= 0;
  if (found) {
    *depth = geometry->depth;
    *width = geometry->width;
    *height = geometry->height;
  }
  std::free(attributes);
  std::free(geometry);
  return found;
}
}  // namespace

bool GlxWindowContext::Find(std::uint64_t window) {
  Display* display = SharedXDisplay();
  if (context_ || drawable_ || window == 0 || window > 0xFFFFFFFFu || !display || !HasGlx(display)) return false;
  xcb_visualtype_t type{};
  int depth = 0;
  if (!LookUp(SharedXcbConnection(), static_cast<xcb_window_t>(window), &type, &screen_, &depth, &width_, &height_))
    return false;
  visual_ = type.visual_id;
  drawable_ = static_cast<GLXDrawable>(window);
  return true;
}

bool GlxWindowContext::Open() {
  Display* display = SharedXDisplay();
  if (context_ || !drawable_) return false;
  // (again: the window may have gone since it was found)
  xcb_visualtype_t visualType{};
  int depth = 0;
  unsigned width = 0, height = 0;
  if (!LookUp(SharedXcbConnection(), static_cast<xcb_window_t>(drawable_), &visualType, &screen_, &depth, &width,
              &height))
    return false;
  visual_ = visualType.visual_id;
  software_ = IsSoftwareRasteriser(display, screen_);
  const GLXDrawable window = drawable_;
  TheWarmUp().Wait();
  {
    std::lock_guard lock(g_idleMutex);
    auto& idle = Idle();
    for (auto it = idle.begin(); it != idle.end(); ++it) {
      if (it->visual != visual_ || it->screen != screen_) continue;
      if (it->drawable == None) ++g_onMadeAhead;  // (only the warm-up's has drawn into none)
      context_ = it->context;
      kept_ = it->objects;
      hasKept_ = true;
      // Bound to no drawable for a moment, the context lets go of the buffers it kept for the
      // last window. Kept for the same window they save making them anew; a window of another
      // size may be a new one that got the same id.
      if (it->drawable != window || it->width != width_ || it->height != height_) {
        glXMakeContextCurrent(display, None, None, context_);
        Release();
      }
      idle.erase(it);
      break;
    }
  }
  if (!context_) context_ = CreateContext(display, screen_, visualType, depth);
  if (!context_) return false;
  if (!MakeCurrent()) {
    Close();
    return false;
  }
  // Present as fast as the frames come: the renderer keeps the time.
  if (epoxy_has_glx_extension(display, screen_, "GLX_EXT_swap_control"))
    glXSwapIntervalEXT(display, drawable_, 0);
  else if (epoxy_has_glx_extension(display, screen_, "GLX_MESA_swap_control"))
    glXSwapIntervalMESA(0);
  Release();
  return true;
}

bool GlxWindowContext::MakeCurrent() { return glXMakeCurrent(SharedXDisplay(), drawable_, context_) == True; }

void GlxWindowContext::Release() { glXMakeCurrent(SharedXDisplay(), None, nullptr); }

void GlxWindowContext::SwapBuffers() {
  Display* display = SharedXDisplay();
  // The back buffer is the shared-memory image the X server copies from: the last frame's
  // copy is waited for before this frame is finished into it (a rasteriser on the CPU draws at
  // the swap), not right after it was sent, so that the server's copy overlaps the next frame's
  // work. At most one frame is ever in flight. The first frame is on the window when this
  // returns: nothing else races it there.
  if (swapped_) XSync(display, False);
  glXSwapBuffers(display, drawable_);
  if (swapped_)
    XFlush(display);
  else
    XSync(display, False);
  swapped_ = true;
}

void GlxWindowContext::Close() {
  if (!context_) return;
  Display* display = SharedXDisplay();
  if (glXGetCurrentContext() == context_) Release();
  if (hasKept_) {
    std::lock_guard lock(g_idleMutex);
    auto& idle = Idle();
    if (idle.size() == kMaxIdle) {
      glXDestroyContext(display, idle.front().context);
      idle.erase(idle.begin());
    }
    idle.push_back(IdleContext{context_, visual_, screen_, drawable_, width_, height_, kept_});
  } else {
    glXDestroyContext(display, context_);
  }
  context_ = nullptr;
  hasKept_ = false;
}

bool QueryDefaultScreenSize(unsigned* width, unsigned* height) {
  Display* display = SharedXDisplay();
  if (!display) return false;
  *width = static_cast<unsigned>(DisplayWidth(display, DefaultScreen(display)));
  *height = static_cast<unsigned>(DisplayHeight(display, DefaultScreen(display)));
  return HasGlx(display);
}
