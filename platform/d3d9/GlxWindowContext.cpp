#include "GlxWindowContext.h"

#include <epoxy/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
GLXFBConfig FindConfigForVisual(Display* display, int screen, Visual* windowVisual, int windowDepth) {
  const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                            GLX_DOUBLEBUFFER,  True,           GLX_RED_SIZE,    8,
                            GLX_GREEN_SIZE,    8,              GLX_BLUE_SIZE,   8,
                            None};
  const VisualID wanted = XVisualIDFromVisual(windowVisual);
  const bool anyLikeVisual = SoftwareRenderer(display, screen);
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
  GLXFBConfig found = nullptr;
  long best = 0;
  for (int i = 0; i < count; ++i) {
    XVisualInfo* info = glXGetVisualFromFBConfig(display, configs[i]);
    if (!info) continue;
    const bool same = info->visualid == wanted;
    const bool alike = info->depth == windowDepth && info->c_class == windowVisual->c_class &&
                       info->red_mask == windowVisual->red_mask && info->green_mask == windowVisual->green_mask &&
                       info->blue_mask == windowVisual->blue_mask;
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

}  // namespace

GlxWindowContext::~GlxWindowContext() { Close(); }

bool GlxWindowContext::Open(std::uint64_t window) {
  if (display_ || window == 0) return false;
  display_ = XOpenDisplay(nullptr);
  if (!display_) return false;
  int errorBase = 0, eventBase = 0;
  XWindowAttributes attributes{};
  if (!glXQueryExtension(display_, &errorBase, &eventBase) ||
      !XGetWindowAttributes(display_, static_cast<Window>(window), &attributes)) {
    Close();
    return false;
  }
  const int screen = XScreenNumberOfScreen(attributes.screen);
  GLXFBConfig config = FindConfigForVisual(display_, screen, attributes.visual, attributes.depth);
  if (!config || !epoxy_has_glx_extension(display_, screen, "GLX_ARB_create_context_profile")) {
    Close();
    return false;
  }
  // Unbinding need not flush: one context, used by one thread at a time under the device lock.
  const bool flushControl = epoxy_has_glx_extension(display_, screen, "GLX_ARB_context_flush_control");
  int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                             3,
                             GLX_CONTEXT_MINOR_VERSION_ARB,
                             3,
                             GLX_CONTEXT_PROFILE_MASK_ARB,
                             GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                             flushControl ? GLX_CONTEXT_RELEASE_BEHAVIOR_ARB : 0,
                             GLX_CONTEXT_RELEASE_BEHAVIOR_NONE_ARB,
                             None};
  context_ = glXCreateContextAttribsARB(display_, config, nullptr, True, contextAttributes);
  if (!context_) {
    Close();
    return false;
  }
  drawable_ = static_cast<GLXDrawable>(window);
  width_ = static_cast<unsigned>(attributes.width);
  height_ = static_cast<unsigned>(attributes.height);
  if (!MakeCurrent()) {
    Close();
    return false;
  }
  // Present as fast as the frames come: the renderer keeps the time.
  if (epoxy_has_glx_extension(display_, screen, "GLX_EXT_swap_control"))
    glXSwapIntervalEXT(display_, drawable_, 0);
  else if (epoxy_has_glx_extension(display_, screen, "GLX_MESA_swap_control"))
    glXSwapIntervalMESA(0);
  Release();
  return true;
}

bool GlxWindowContext::MakeCurrent() { return glXMakeCurrent(display_, drawable_, context_) == True; }

void GlxWindowContext::Release() { glXMakeCurrent(display_, None, nullptr); }

void GlxWindowContext::SwapBuffers() {
  glXSwapBuffers(display_, drawable_);
  // The frame has reached the X server when Present returns: other clients (a screenshot,
  // the window's own painting) see it, and frames never queue up in the connection.
  XSync(display_, False);
}

void GlxWindowContext::Close() {
  if (!display_) return;
  if (context_) {
    if (glXGetCurrentContext() == context_) Release();
    glXDestroyContext(display_, context_);
    context_ = nullptr;
  }
  XCloseDisplay(display_);
  display_ = nullptr;
}

bool QueryDefaultScreenSize(unsigned* width, unsigned* height) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int errorBase = 0, eventBase = 0;
  const bool glx = glXQueryExtension(display, &errorBase, &eventBase);
  *width = static_cast<unsigned>(DisplayWidth(display, DefaultScreen(display)));
  *height = static_cast<unsigned>(DisplayHeight(display, DefaultScreen(display)));
  XCloseDisplay(display);
  return glx;
}
