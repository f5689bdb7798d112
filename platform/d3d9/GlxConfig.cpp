/*
 * Picks a GLX framebuffer config that matches an X window's visual, creates a 3.3 core-profile
 * context on it, and answers helper questions about GLX, the renderer and the screen a visual
 * belongs to. CreateContext reports the config it chose even when it then returns no context.
 */
#include "GlxConfig.h"

#include <X11/Xutil.h>

#include <atomic>

namespace {

int Attribute(Display* display, GLXFBConfig config, int name) {
  int value = 0;
  // A failed query reads as 0: no extra buffers, but for the caveat 0 is not GLX_NONE, so it
  // scores as a caveat.
  return glXGetFBConfigAttrib(display, config, name, &value) == Success ? value : 0;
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
    // A hardware renderer accepts only the window's exact visual; a software rasteriser also
    // accepts alike ones.
    if (!same && !(anyLikeVisual && alike)) continue;
    // Lower is better: extra buffers first, then a caveat, then another visual than the window's.
    const long extra = Attribute(display, configs[i], GLX_DEPTH_SIZE) +
                       Attribute(display, configs[i], GLX_STENCIL_SIZE) + Attribute(display, configs[i], GLX_SAMPLES);
    const long caveat = Attribute(display, configs[i], GLX_CONFIG_CAVEAT) != GLX_NONE ? 2 : 0;
    // Each unit of extra buffer weighs 4, a caveat 2 and another visual 1: a config of the
    // window's visual with 24 depth bits scores 96, while a bufferless alike visual scores 1 and
    // wins; on a tie the earlier config stays.
    const long score = extra * 4 + caveat + (same ? 0 : 1);
    if (!found || score < best) {
      found = configs[i];
      best = score;
    }
  }
  if (configs) XFree(configs);
  return found;
}

}  // namespace

bool IsSoftwareRasteriser(Display* display, int screen) {
  // Without the renderer query extension the renderer counts as hardware.
  if (!epoxy_has_glx_extension(display, screen, "GLX_MESA_query_renderer")) return false;
  // Starts at 1 so that a failed query also counts as accelerated.
  unsigned accelerated = 1;
  return glXQueryRendererIntegerMESA(display, screen, 0, GLX_RENDERER_ACCELERATED_MESA, &accelerated) &&
         accelerated == 0;
}

GLXContext CreateContext(Display* display, int screen, const xcb_visualtype_t& visual, int depth,
                         GLXFBConfig* chosen) {
  GLXFBConfig config = FindConfigForVisual(display, screen, visual, depth);
  if (chosen) *chosen = config;
  // The config has already been reported, so a null return can still come with a config set.
  if (!config || !epoxy_has_glx_extension(display, screen, "GLX_ARB_create_context_profile")) return nullptr;
  // Unbinding need not flush: one context, used by one thread at a time under the device lock.
  const bool flushControl = epoxy_has_glx_extension(display, screen, "GLX_ARB_context_flush_control");
  // Without flush control the release pair becomes 0 and a value, and that 0 ends the attribute
  // list, leaving the release behaviour at its default.
  int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                             3,
                             GLX_CONTEXT_MINOR_VERSION_ARB,
                             3,
                             GLX_CONTEXT_PROFILE_MASK_ARB,
                             GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                             flushControl ? GLX_CONTEXT_RELEASE_BEHAVIOR_ARB : 0,
                             GLX_CONTEXT_RELEASE_BEHAVIOR_NONE_ARB,
                             None};
  // A direct context, sharing objects with no other context.
  return glXCreateContextAttribsARB(display, config, nullptr, True, contextAttributes);
}

bool HasGlx(Display* display) {
  // Only a positive answer is cached; after a failure the next call asks the server again.
  static std::atomic<bool> known{false};
  if (known) return true;
  int errorBase = 0, eventBase = 0;
  known = glXQueryExtension(display, &errorBase, &eventBase);
  return known;
}

int FindScreen(xcb_connection_t* connection, xcb_window_t root, xcb_visualid_t visual, xcb_visualtype_t* type) {
  int screen = 0;
  // The screen number counts roots in setup order, which is the index GLX takes as the screen.
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it), ++screen) {
    if (it.data->root != root) continue;
    for (auto d = xcb_screen_allowed_depths_iterator(it.data); d.rem; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == visual) {
          *type = *v.data;
          return screen;
        }
    // Once the window's root is found, a visual not on that screen gives -1 without searching the
    // other screens.
    return -1;
  }
  return -1;
}

