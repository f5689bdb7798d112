/*
 * Test helpers over X11 for the rendering tests. They provide a mapped, composite-redirected
 * window whose pixels can be read back, and a capture of any window's pixels as 24-bit values read
 * over a connection of its own. They also provide a per-channel colour comparison with tolerance,
 * the loading of a grid plug-in's entry points with dlopen, and the default screen's size and root
 * window. Windows travel as HWND values, converted to and from X ids with HwndFromId and
 * IdFromHwnd. TestWindow keeps its display connection for its whole life; each other helper opens
 * and closes a connection of its own.
 */
#include "GlTestSupport.h"

#include <dlfcn.h>

#include <QImage>
#include <cstdlib>

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include "OvfxPlugin.h"
#include "globalmem.h"
#include "x11display.h"

#ifndef OV_PLUGIN_DIR
#error OV_PLUGIN_DIR must name the plug-in folder
#endif
#ifndef OV_BUILD_DIR
#error OV_BUILD_DIR must name the build folder
#endif

TestWindow::TestWindow(int width, int height) : width_(width), height_(height) {
  display_ = XOpenDisplay(nullptr);
  // With no X server, display_ stays null; Destroy and the destructor both check it.
  if (!display_) return;
  XSetWindowAttributes attributes{};
  // Override-redirect keeps a window manager from reparenting or moving the window, so it stays at
  // (0, 0) with the size asked for.
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
  // StructureNotifyMask is selected so that the MapNotify waited for below is delivered.
  attributes.event_mask = StructureNotifyMask;
  window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  // Drawn into storage of its own, so that reading it back gives its pixels even while
  // another test's window covers it.
  XCompositeRedirectWindow(display_, window_, CompositeRedirectAutomatic);
  XMapRaised(display_, window_);
  XEvent event;
  // Blocks until the server reports the window mapped, skipping other structure events, so that a
  // capture right after construction sees a mapped window.
  do {
    XWindowEvent(display_, window_, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
  XSync(display_, False);
}

TestWindow::~TestWindow() {
  Destroy();
  if (display_) XCloseDisplay(display_);
}

// Zeroing window_ makes a second call, such as the destructor's after an explicit Destroy, a
// no-op.
void TestWindow::Destroy() {
  if (display_ && window_) {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
  }
  window_ = 0;
}

HWND TestWindow::hwnd() const { return HwndFromId(window_); }

bool Capture::WritePng(const std::string& path) const {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, 0xFF000000u | at(x, y));
  return image.save(QString::fromStdString(path), "PNG");
}

Capture CaptureWindow(HWND window) {
  Capture capture;
  // The last frame sent on the device's connection reaches the server before this asks.
  if (Display* shared = SharedXDisplay()) XSync(shared, False);
  // A separate connection of its own, opened after the shared one has been synced.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return capture;
  XWindowAttributes attributes{};
  const Window id = static_cast<Window>(IdFromHwnd(window));
  // If the window is gone or unreadable, the Capture comes back as default-constructed, with no
  // pixels.
  if (XGetWindowAttributes(display, id, &attributes)) {
    XImage* image = XGetImage(display, id, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image) {
      capture.width = attributes.width;
      capture.height = attributes.height;
      capture.pixels.resize(static_cast<std::size_t>(capture.width) * capture.height);
      for (int y = 0; y < capture.height; ++y)
        for (int x = 0; x < capture.width; ++x)
          capture.pixels[static_cast<std::size_t>(y) * capture.width + x] =
              static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
      XDestroyImage(image);
    }
  }
  XCloseDisplay(display);
  return capture;
}

// True only when each of the three channel differences is within tolerance; for example, 0xF80404
// against 0xFF0000 with tolerance 8 differs by 7, 4 and 4, so it matches.
bool Near(std::uint32_t actual, std::uint32_t expected, int tolerance) {
  return std::abs(Red(actual) - Red(expected)) <= tolerance && std::abs(Green(actual) - Green(expected)) <= tolerance &&
         std::abs(Blue(actual) - Blue(expected)) <= tolerance;
}

// On any failure the record is returned as default-constructed; hModule is set only once
// GetPluginInfo has succeeded.
PluginRecord LoadGridPlugin(const char* name) {
  PluginRecord record;
  const std::string path = std::string(OV_PLUGIN_DIR) + "/" + name + ".so";
  // RTLD_NOW resolves every symbol at load time, so a broken plug-in fails here; RTLD_LOCAL keeps
  // its symbols from resolving those of other modules.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return record;
  auto getInfo = reinterpret_cast<PFNGETPLUGININFO>(dlsym(module, "GetPluginInfo"));
  HGLOBAL name_block = nullptr;
  int planes = 0;
  if (!getInfo || !getInfo(&name_block, &planes)) return record;
  GlobalFree(name_block);  // the host frees the name block; the tests do not need the name
  record.hModule = static_cast<HMODULE>(module);
  record.pfnSetTextureCoordinate = reinterpret_cast<PFNSETTEXTURECOORDINATE>(dlsym(module, "SetTextureCoordinate"));
  record.pfnUpdateVertexCoordinate =
      reinterpret_cast<PFNUPDATEVERTEXCOORDINATE>(dlsym(module, "UpdateVertexCoordinate"));
  record.nPlanes = planes;
  return record;
}

std::string BuildDirectory() { return OV_BUILD_DIR; }

// Both sizes are zero when no display can be opened.
void DefaultScreenSize(int* width, int* height) {
  *width = *height = 0;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  *width = DisplayWidth(display, DefaultScreen(display));
  *height = DisplayHeight(display, DefaultScreen(display));
  XCloseDisplay(display);
}

// Returns nullptr without a display; the root's id is converted before the connection closes.
HWND DefaultRootWindowHandle() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  const HWND root = HwndFromId(DefaultRootWindow(display));
  XCloseDisplay(display);
  return root;
}
