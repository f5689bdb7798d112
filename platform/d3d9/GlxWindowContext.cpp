#include "GlxWindowContext.h"

#include <epoxy/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "x11display.h"

namespace {

int Attribute(Display* display, GLXFBConfig config, int name) {
  int value = 0;
  return glXGetFBConfigAttrib(display, config, name, &value) == Success ? value : 0;
}

// A rasteriser that runs on the CPU (no acceleration reported by the driver).
bool SoftwareRenderer(Display* display, int screen) {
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
  const bool anyLikeVisual = SoftwareRenderer(display, screen);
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

GLXContext CreateContext(Display* display, int screen, const xcb_visualtype_t& visual, int depth) {
  GLXFBConfig config = FindConfigForVisual(display, screen, visual, depth);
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

// Few wait: one per window that had a device is all the program ever needs.
constexpr std::size_t kMaxIdle = 2;

std::mutex g_idleMutex;
// Never freed: contexts may wait until the process ends.
std::vector<IdleContext>& Idle() {
  static auto* idle = new std::vector<IdleContext>;
  return *idle;
}

}  // namespace

GlxWindowContext::~GlxWindowContext() { Close(); }

bool GlxWindowContext::Open(std::uint64_t window) {
  Display* display = SharedXDisplay();
  xcb_connection_t* connection = SharedXcbConnection();
  if (context_ || window == 0 || window > 0xFFFFFFFFu || !display || !HasGlx(display)) return false;
  // Both questions in one round trip; a window that is gone is an answer, not an X error.
  const auto id = static_cast<xcb_window_t>(window);
  const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(connection, id);
  const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection, id);
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(connection, attributesCookie, nullptr);
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, geometryCookie, nullptr);
  const bool found = attributes && geometry;
  xcb_visualtype_t visualType{};
  int depth = 0;
  if (found) {
    visual_ = attributes->visual;
    screen_ = FindScreen(connection, geometry->root, attributes->visual, &visualType);
    depth = geometry->depth;
    width_ = geometry->width;
    height_ = geometry->height;
  }
  std::free(attributes);
  std::free(geometry);
  if (!found || screen_ < 0) return false;
  {
    std::lock_guard lock(g_idleMutex);
    auto& idle = Idle();
    for (auto it = idle.begin(); it != idle.end(); ++it) {
      if (it->visual != visual_ || it->screen != screen_) continue;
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
  drawable_ = static_cast<GLXDrawable>(window);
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
  glXSwapBuffers(display, drawable_);
  // The frame has reached the X server when Present returns: other clients (a screenshot,
  // the window's own painting) see it, and frames never queue up in the connection.
  XSync(display, False);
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
