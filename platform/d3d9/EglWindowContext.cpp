#include "EglWindowContext.h"

#include <wayland-client.h>
#include <wayland-egl.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "glwarmup.h"
#include "starttrace.h"
#include "windowsystem.h"

namespace {

// EGL on Qt's connection, set up once for the process: the display, the config every window
// context uses, and the compositor's globals bound on an event queue of our own (Qt's thread
// dispatches its own queue; nothing of ours is ever handled there).
struct Egl {
  wl_display* wayland = nullptr;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
  wl_event_queue* queue = nullptr;
  wl_compositor* compositor = nullptr;
  wl_subcompositor* subcompositor = nullptr;
  bool software = false;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* egl = static_cast<Egl*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !egl->compositor) {
    egl->compositor = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, version < 4 ? version : 4));
  } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0 && !egl->subcompositor) {
    egl->subcompositor = static_cast<wl_subcompositor*>(wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
  }
}
void OnGlobalRemoved(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{&OnGlobal, &OnGlobalRemoved};

// An opaque config (no alpha: the compositor would blend the frames with what is below),
// without depth, stencil or multisampling, which a rasteriser on the CPU draws fastest.
EGLConfig ChooseConfig(EGLDisplay display) {
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                           EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count <= 0) return nullptr;
  std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
  eglChooseConfig(display, wanted, configs.data(), count, &count);
  configs.resize(static_cast<std::size_t>(count));
  auto get = [display](EGLConfig config, EGLint attribute) {
    EGLint value = 0;
    eglGetConfigAttrib(display, config, attribute, &value);
    return value;
  };
  for (EGLConfig config : configs) {
    if (get(config, EGL_ALPHA_SIZE) == 0 && get(config, EGL_DEPTH_SIZE) == 0 && get(config, EGL_STENCIL_SIZE) == 0 &&
        get(config, EGL_SAMPLES) == 0 && get(config, EGL_RED_SIZE) == 8)
      return config;
  }
  for (EGLConfig config : configs)
    if (get(config, EGL_ALPHA_SIZE) == 0) return config;
  return nullptr;
}

std::mutex g_eglMutex;

// Null until Qt has published its connection, or when it has no EGL for OpenGL.
Egl* TheEgl() {
  static Egl egl;
  static bool ready = false;
  static bool failed = false;
  std::lock_guard lock(g_eglMutex);
  if (ready) return &egl;
  if (failed) return nullptr;
  egl.wayland = WaylandDisplay();
  if (!egl.wayland) return nullptr;  // (not yet)
  failed = true;
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_wayland") &&
      !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_KHR_platform_wayland"))
    return nullptr;
  egl.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_WAYLAND_EXT, egl.wayland, nullptr);
  EGLint major = 0, minor = 0;
  if (egl.display == EGL_NO_DISPLAY || !eglInitialize(egl.display, &major, &minor)) return nullptr;
  if (!eglBindAPI(EGL_OPENGL_API) || !(egl.config = ChooseConfig(egl.display))) return nullptr;
  egl.queue = wl_display_create_queue(egl.wayland);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(egl.wayland));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), egl.queue);
  wl_registry* registry = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  wl_registry_add_listener(registry, &kRegistryListener, &egl);
  wl_display_roundtrip_queue(egl.wayland, egl.queue);
  wl_registry_destroy(registry);
  if (!egl.compositor || !egl.subcompositor) return nullptr;
  failed = false;
  ready = true;
  return &egl;
}

// A GL 3.3 core context; null when the driver has none.
EGLContext CreateContext(Egl& egl) {
  eglBindAPI(EGL_OPENGL_API);
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  const EGLContext context = eglCreateContext(egl.display, egl.config, EGL_NO_CONTEXT, attributes);
  return context == EGL_NO_CONTEXT ? nullptr : context;
}

// The device's objects built in the context and one small frame drawn into a framebuffer of
// its own, as the warm-up does on X11 (bound to no surface: EGL_KHR_surfaceless_context).
bool PrepareContext(Egl& egl, EGLContext context, GlContextObjects* objects) {
  if (!eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return false;
  egl.software = egl.software || [] {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
  }();
  const bool built = objects->Build();
  if (built) {
    constexpr int kSize = 64;
    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) DrawWarmUpFrame(*objects, kSize);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
  }
  eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  return built;
}

// Contexts waiting for the next device, with the objects built in them. Few wait: one per
// window that had a device is all the program needs.
struct Idle {
  EGLContext context;
  GlContextObjects objects;
};
constexpr std::size_t kMaxIdle = 2;
std::mutex g_idleMutex;
std::vector<Idle>& IdleContexts() {
  static auto* idle = new std::vector<Idle>;  // never freed: contexts may wait until the end
  return *idle;
}

bool TakeIdle(Idle* taken) {
  std::lock_guard lock(g_idleMutex);
  if (IdleContexts().empty()) return false;
  *taken = IdleContexts().back();
  IdleContexts().pop_back();
  return true;
}

void PutIdle(Egl& egl, const Idle& idle) {
  std::lock_guard lock(g_idleMutex);
  auto& contexts = IdleContexts();
  if (contexts.size() == kMaxIdle) {
    eglDestroyContext(egl.display, contexts.front().context);
    contexts.erase(contexts.begin());
  }
  contexts.push_back(idle);
}

}  // namespace

void WarmUpEgl() {
  Egl* egl = TheEgl();
  if (!egl) return;
  const EGLContext context = CreateContext(*egl);
  if (!context) return;
  TraceStage("GL context made ahead");
  GlContextObjects objects;
  const bool built = PrepareContext(*egl, context, &objects);
  TraceStage("GL warm-up drawn");
  if (built)
    PutIdle(*egl, Idle{context, objects});
  else
    eglDestroyContext(egl->display, context);
}

bool EglAvailable() { return TheEgl() != nullptr; }

void ForgetIdleEglContexts() {
  Egl* egl = TheEgl();
  std::lock_guard lock(g_idleMutex);
  for (const Idle& idle : IdleContexts())
    if (egl) eglDestroyContext(egl->display, idle.context);
  IdleContexts().clear();
}

EglWindowContext::~EglWindowContext() { Close(); }

bool EglWindowContext::Find(std::uint64_t window) {
  if (context_ || window_ || !TheEgl()) return false;
  const bool known = WithWaylandWindow(window, [this](const WaylandWindow& w) {
    width_ = static_cast<unsigned>(w.width);
    height_ = static_cast<unsigned>(w.height);
  });
  if (!known) return false;
  window_ = window;
  return true;
}

bool EglWindowContext::Open() {
  Egl* egl = TheEgl();
  if (context_ || !window_ || !egl || !WaylandWindowKnown(window_)) return false;
  if (!WaitForGlWarmUp()) return false;
  Idle idle{};
  if (TakeIdle(&idle)) {
    context_ = idle.context;
    Keep(idle.objects);
  } else if (EGLContext made = CreateContext(*egl)) {
    context_ = made;
    if (PrepareContext(*egl, made, &kept_)) hasKept_ = true;
  }
  if (!context_) return false;
  // The surface is ours from the start, so that the device always has a back buffer; it is
  // placed on the window once the window has a surface of its own.
  own_ = wl_compositor_create_surface(egl->compositor);
  // Pointer and touch go through to the window below, which turns them into messages.
  wl_region* none = wl_compositor_create_region(egl->compositor);
  wl_surface_set_input_region(own_, none);
  wl_region_destroy(none);
  bufferWidth_ = static_cast<int>(width_ ? width_ : 1);
  bufferHeight_ = static_cast<int>(height_ ? height_ : 1);
  native_ = wl_egl_window_create(own_, bufferWidth_, bufferHeight_);
  const EGLSurface surface =
      native_ ? eglCreatePlatformWindowSurfaceEXT(egl->display, egl->config, native_, nullptr) : EGL_NO_SURFACE;
  if (surface == EGL_NO_SURFACE) {
    Close();
    return false;
  }
  surface_ = surface;
  // Present as fast as the frames come: the renderer keeps the time, and a surface the
  // compositor does not show gets no frame callbacks that a swap would wait for.
  if (eglMakeCurrent(egl->display, surface_, surface_, context_)) {
    eglSwapInterval(egl->display, 0);
    Release();
  }
  PlaceOnWindow();
  return true;
}

void EglWindowContext::PlaceOnWindow() {
  Egl& egl = *TheEgl();
  // Under the window's lock: the user-interface thread withdraws a surface before Qt destroys
  // it, so the window's surface is alive while the sub-surface is placed on it. A window hidden
  // and shown again has a new surface: the sub-surface moves to it.
  bool placed = false;
  WithWaylandWindow(window_, [&](const WaylandWindow& w) {
    if (!w.surface || (w.surface == parent_ && w.x == x_ && w.y == y_)) return;
    if (w.surface != parent_) {
      if (subsurface_) wl_subsurface_destroy(subsurface_);
      parent_ = w.surface;
      subsurface_ = wl_subcompositor_get_subsurface(egl.subcompositor, own_, w.surface);
      // Frames are shown as they come, not with the window's next drawing.
      wl_subsurface_set_desync(subsurface_);
    }
    x_ = w.x;
    y_ = w.y;
    wl_subsurface_set_position(subsurface_, x_, y_);
    // The sub-surface takes its place with the window's next commit: one now.
    wl_surface_commit(w.surface);
    placed = true;
  });
  if (!placed) return;
  wl_display_flush(egl.wayland);
}

bool EglWindowContext::Software() const { return TheEgl() && TheEgl()->software; }

bool EglWindowContext::CurrentSize(unsigned* width, unsigned* height) {
  int w = 0, h = 0;
  if (!WithWaylandWindow(window_, [&](const WaylandWindow& window) { w = window.width, h = window.height; }) || w <= 0 ||
      h <= 0)
    return false;
  if (native_ && (w != bufferWidth_ || h != bufferHeight_)) {
    wl_egl_window_resize(native_, w, h, 0, 0);
    bufferWidth_ = w;
    bufferHeight_ = h;
  }
  *width = static_cast<unsigned>(w);
  *height = static_cast<unsigned>(h);
  return true;
}

bool EglWindowContext::WindowExists() { return window_ && WaylandWindowKnown(window_); }

bool EglWindowContext::MakeCurrent() {
  Egl* egl = TheEgl();
  if (!egl || !context_) return false;
  // (a window shown since the last frame has its surface now)
  PlaceOnWindow();
  eglBindAPI(EGL_OPENGL_API);
  return eglMakeCurrent(egl->display, surface_, surface_, context_) == EGL_TRUE;
}

void EglWindowContext::Release() {
  if (Egl* egl = TheEgl()) eglMakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void EglWindowContext::SwapBuffers() {
  Egl* egl = TheEgl();
  if (!egl) return;
  eglSwapBuffers(egl->display, surface_);
  // Our surfaces' events (which outputs they are on) are of no use: let them not pile up.
  wl_display_dispatch_queue_pending(egl->wayland, egl->queue);
}

void EglWindowContext::Close() {
  Egl* egl = TheEgl();
  if (!egl) return;
  if (context_ && eglGetCurrentContext() == context_) Release();
  if (surface_) eglDestroySurface(egl->display, surface_);
  if (native_) wl_egl_window_destroy(native_);
  if (subsurface_) wl_subsurface_destroy(subsurface_);
  if (own_) wl_surface_destroy(own_);
  if (own_) wl_display_flush(egl->wayland);
  surface_ = nullptr;
  native_ = nullptr;
  subsurface_ = nullptr;
  own_ = nullptr;
  if (context_) {
    if (hasKept_)
      PutIdle(*egl, Idle{context_, kept_});
    else
      eglDestroyContext(egl->display, context_);
  }
  context_ = nullptr;
  hasKept_ = false;
}
