/*
 * Answers questions about X windows by id and draws on them. Size and origin go through Geometry
 * on the shared xcb connection, and its replies are freed with std::free. Drawing and syncing go
 * through Qt's own Xlib display, so they reach the server in order with Qt's requests. PutImage
 * flushes without waiting; SyncQtConnection is the call that waits until the server has handled
 * everything.
 */
#include "X11Windows.h"

// Qt before Xlib: Xlib's macros (Bool, Status, CursorShape) clash with Qt's names.
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include "x11display.h"

namespace x11 {
namespace {

// The queries go over the shared connection; xcb connections are safe from any thread.
xcb_connection_t* Connection() { return SharedXcbConnection(); }

bool Geometry(std::uint64_t id, xcb_get_geometry_reply_t** out) {
  xcb_connection_t* c = Connection();
  // X ids are 32 bits, so an id such as 0x100000000 is refused rather than cut down to 0.
  if (!c || id == 0 || id > 0xFFFFFFFFu) return false;
  xcb_generic_error_t* error = nullptr;
  *out = xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_drawable_t>(id)), &error);
  std::free(error);
  return *out != nullptr;
}

// Qt's own connection, for what must reach the server in order with Qt's drawing.
Display* QtDisplay() {
  auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return native ? native->display() : nullptr;
}

}  // namespace

bool WindowSize(std::uint64_t id, int* width, int* height) {
  xcb_get_geometry_reply_t* g = nullptr;
  if (!Geometry(id, &g)) return false;
  *width = g->width;
  *height = g->height;
  std::free(g);
  return true;
}

bool WindowOrigin(std::uint64_t id, int* x, int* y) {
  xcb_get_geometry_reply_t* g = nullptr;
  if (!Geometry(id, &g)) return false;
  xcb_connection_t* c = Connection();
  // The geometry's x and y are relative to the parent, so the window's point (0, 0) is translated
  // into its root window to get screen coordinates.
  xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, static_cast<xcb_window_t>(id), g->root, 0, 0), nullptr);
  std::free(g);
  if (!t) return false;
  *x = t->dst_x;
  *y = t->dst_y;
  std::free(t);
  return true;
}

void PutImage(std::uint64_t id, const QImage& image, const QRect& area) {
  Display* display = QtDisplay();
  if (!display || area.isEmpty()) return;
  const auto window = static_cast<Window>(id);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return;

  // RGB32 gives one 32-bit word per pixel, which the 32 bits per pixel, the masks and the LSBFirst
  // order below describe.
  QImage pixels = image.convertToFormat(QImage::Format_RGB32);
  XImage xi{};
  xi.width = pixels.width();
  xi.height = pixels.height();
  xi.format = ZPixmap;
  xi.data = reinterpret_cast<char*>(pixels.bits());
  xi.byte_order = LSBFirst;
  xi.bitmap_unit = 32;
  xi.bitmap_bit_order = LSBFirst;
  xi.bitmap_pad = 32;
  xi.depth = attributes.depth;
  xi.bytes_per_line = static_cast<int>(pixels.bytesPerLine());
  xi.bits_per_pixel = 32;
  xi.red_mask = 0xFF0000;
  xi.green_mask = 0x00FF00;
  xi.blue_mask = 0x0000FF;
  if (!XInitImage(&xi)) return;
  GC gc = XCreateGC(display, window, 0, nullptr);
  // Source and destination use the same x and y, so the image's origin is the window's. Clipping
  // to the image keeps XPutImage inside the pixel buffer.
  const QRect clipped = area.intersected(pixels.rect());
  XPutImage(display, window, gc, &xi, clipped.x(), clipped.y(), clipped.x(), clipped.y(),
            static_cast<unsigned>(clipped.width()), static_cast<unsigned>(clipped.height()));
  XFreeGC(display, gc);
  XFlush(display);
}

void SyncQtConnection() {
  if (Display* display = QtDisplay()) XSync(display, False);
}

}  // namespace x11
