#include "GlxWindowContext.h"

#include <atomic>
#include <cstdlib>

#include "EglWindowContext.h"
#include "GlContextPool.h"
#include "GlxConfig.h"
#include "glwarmup.h"
#include "windowsystem.h"
#include "winuser.h"
#include "x11display.h"

namespace {
std::atomic<unsigned> g_onMadeAhead{0};
}  // namespace

unsigned GlxWindowContext::OpenedOnContextMadeAhead() { return g_onMadeAhead; }

void GlxWindowContext::ForgetIdleContexts() {
  RewindGlWarmUp();
  gl_context_pool::Clear();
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
  // Size changes are told from here on: asked before the size is looked up, so that none is
  // missed; checked, so that a window gone meanwhile is an answer, not an X error (its answer
  // is in by the time the look-up's is).
  xcb_connection_t* connection = SharedXcbConnection();
  const auto id = static_cast<xcb_window_t>(window);
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  const xcb_void_cookie_t follow = xcb_change_window_attributes_checked(connection, id, XCB_CW_EVENT_MASK, &mask);
  xcb_visualtype_t type{};
  int depth = 0;
  const bool found = LookUp(connection, id, &type, &screen_, &depth, &width_, &height_);
  std::free(xcb_request_check(connection, follow));
  if (!found) return false;
  visual_ = type.visual_id;
  drawable_ = static_cast<GLXDrawable>(window);
  currentWidth_ = width_;
  currentHeight_ = height_;
  return true;
}

void GlxWindowContext::TakeWindowEvents() {
  Display* display = SharedXDisplay();
  XEvent event;
  // Only this window's structure events: those of other windows stay for their contexts.
  while (XCheckWindowEvent(display, static_cast<Window>(drawable_), StructureNotifyMask, &event)) {
    if (event.type == ConfigureNotify) {
      currentWidth_ = static_cast<unsigned>(event.xconfigure.width);
      currentHeight_ = static_cast<unsigned>(event.xconfigure.height);
    }
  }
}

bool GlxWindowContext::CurrentSize(unsigned* width, unsigned* height) {
  if (!drawable_) return false;
  TakeWindowEvents();
  *width = currentWidth_;
  *height = currentHeight_;
  return currentWidth_ && currentHeight_;
}

bool GlxWindowContext::WindowExists() { return drawable_ && IsWindow(HwndFromId(drawable_)); }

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
  if (!WaitForGlWarmUp()) return false;
  IdleContext idle{};
  if (gl_context_pool::Take(visual_, screen_, &idle)) {
    if (idle.drawable == None) ++g_onMadeAhead;  // (only the warm-up's has drawn into none)
    context_ = idle.context;
    kept_ = idle.objects;
    hasKept_ = true;
    // Bound to no drawable for a moment, the context lets go of the buffers it kept for the
    // last window. Kept for the same window they save making them anew; a window of another
    // size may be a new one that got the same id.
    if (idle.drawable != window || idle.width != width_ || idle.height != height_) {
      glXMakeContextCurrent(display, None, None, context_);
      Release();
    }
  }
  if (!context_) {
    GLXFBConfig config = nullptr;
    context_ = CreateContext(display, screen_, visualType, depth, &config);
    // (without its objects it still serves: the device builds them)
    if (context_ && PrepareContext(display, config, context_, &kept_)) hasKept_ = true;
  }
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
  if (drawable_) TakeWindowEvents();  // (none left behind in the connection's queue)
  if (!context_) return;
  Display* display = SharedXDisplay();
  if (glXGetCurrentContext() == context_) Release();
  if (hasKept_) {
    gl_context_pool::Put(IdleContext{context_, visual_, screen_, drawable_, width_, height_, kept_});
  } else {
    glXDestroyContext(display, context_);
  }
  context_ = nullptr;
  hasKept_ = false;
}

bool QueryDefaultScreenSize(unsigned* width, unsigned* height) {
  if (OnWayland()) return EglAvailable() && WaylandPrimarySize(width, height);
  Display* display = SharedXDisplay();
  if (!display) return false;
  *width = static_cast<unsigned>(DisplayWidth(display, DefaultScreen(display)));
  *height = static_cast<unsigned>(DisplayHeight(display, DefaultScreen(display)));
  return HasGlx(display);
}
