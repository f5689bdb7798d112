/*
 * Copies what one X11 window shows into another on the shared XCB connection. Windows of the same
 * size get a core CopyArea; otherwise a RENDER composite scales the picture through a transform
 * with bilinear filtering. Both windows' attributes and geometry come back in one round trip.
 * Every drawing request is checked with its reply discarded, so errors from a window that goes
 * never surface. The RENDER picture formats are fetched once and kept.
 */
#include "WindowCopy.h"

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>

#include "x11display.h"

namespace {

// The RENDER picture format of a visual; 0 when there is none (or no RENDER).
xcb_render_pictformat_t FormatOfVisual(xcb_connection_t* connection, xcb_visualid_t visual) {
  // The reply is fetched at most once and kept for the process, and the mutex serialises callers
  // from any thread. asked stays set even when RENDER is absent or the query fails, so a failure
  // is never retried.
  static std::mutex mutex;
  static xcb_render_query_pict_formats_reply_t* formats = nullptr;
  static bool asked = false;
  std::lock_guard lock(mutex);
  if (!asked) {
    asked = true;
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(connection, &xcb_render_id);
    if (render && render->present)
      formats = xcb_render_query_pict_formats_reply(connection, xcb_render_query_pict_formats(connection), nullptr);
  }
  if (!formats) return 0;
  // Walks every screen, depth and visual in the reply; the first visual that matches gives the
  // format.
  for (auto s = xcb_render_query_pict_formats_screens_iterator(formats); s.rem; xcb_render_pictscreen_next(&s))
    for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d))
      for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
        if (v.data->visual == visual) return v.data->format;
  return 0;
}

struct Window {
  xcb_visualid_t visual = 0;
  std::uint8_t depth = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

}  // namespace

bool CopyWindowPicture(std::uint64_t from, std::uint64_t to) {
  xcb_connection_t* connection = SharedXcbConnection();
  // Both ids must fit the 32 bits of an X window id, and copying a window onto itself is refused.
  if (!connection || from == 0 || to == 0 || from > 0xFFFFFFFFu || to > 0xFFFFFFFFu || from == to) return false;
  const xcb_window_t ids[2] = {static_cast<xcb_window_t>(from), static_cast<xcb_window_t>(to)};
  // Both windows asked about in one round trip; a window that is gone is an answer.
  xcb_get_window_attributes_cookie_t attributes[2];
  xcb_get_geometry_cookie_t geometries[2];
  // All four requests go out before any reply is awaited, so both windows cost one round trip.
  for (int i = 0; i < 2; ++i) {
    attributes[i] = xcb_get_window_attributes(connection, ids[i]);
    geometries[i] = xcb_get_geometry(connection, ids[i]);
  }
  Window windows[2];
  bool found = true;
  for (int i = 0; i < 2; ++i) {
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(connection, attributes[i], nullptr);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection, geometries[i], nullptr);
    if (a && g) {
      windows[i] = Window{a->visual, g->depth, g->width, g->height};
    } else {
      found = false;
    }
    std::free(a);
    std::free(g);
  }
  // A destination of zero width or height is refused, which also keeps the scale division below
  // from dividing by zero.
  if (!found || windows[0].depth != windows[1].depth || !windows[1].width || !windows[1].height) return false;

  // (checked requests whose errors are dropped: a window may go at any moment)
  if (windows[0].width == windows[1].width && windows[0].height == windows[1].height) {
    // Graphics exposures are off, so the copy sends no GraphicsExpose or NoExpose events back.
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    const std::uint32_t noExposures = 0;
    xcb_discard_reply(connection,
                      xcb_create_gc_checked(connection, gc, ids[1], XCB_GC_GRAPHICS_EXPOSURES, &noExposures).sequence);
    xcb_discard_reply(connection, xcb_copy_area_checked(connection, ids[0], ids[1], gc, 0, 0, 0, 0, windows[0].width,
                                                        windows[0].height)
                                      .sequence);
    xcb_discard_reply(connection, xcb_free_gc_checked(connection, gc).sequence);
    // True means the requests were sent, not that the server carried them out.
    xcb_flush(connection);
    return true;
  }

  const xcb_render_pictformat_t formats[2] = {FormatOfVisual(connection, windows[0].visual),
                                              FormatOfVisual(connection, windows[1].visual)};
  // No picture exists yet, so returning here leaves nothing behind on the server.
  if (!formats[0] || !formats[1]) return false;
  xcb_render_picture_t pictures[2];
  for (int i = 0; i < 2; ++i) {
    pictures[i] = xcb_generate_id(connection);
    xcb_discard_reply(connection,
                      xcb_render_create_picture_checked(connection, pictures[i], ids[i], formats[i], 0, nullptr).sequence);
  }
  // The source is read through a transform from destination to source pixels.
  auto fixed = [](double v) { return static_cast<xcb_render_fixed_t>(v * 65536.0); };
  // Factors are source over destination in 16.16 fixed point: a 1280x720 source onto a 640x360
  // window gives 2.0, stored as 131072.
  const xcb_render_transform_t scale = {fixed(double(windows[0].width) / windows[1].width), 0, 0,
                                        0, fixed(double(windows[0].height) / windows[1].height), 0,
                                        0, 0, fixed(1.0)};
  xcb_discard_reply(connection, xcb_render_set_picture_transform_checked(connection, pictures[0], scale).sequence);
  // The length passed leaves out the terminating NUL.
  static const char kBilinear[] = "bilinear";
  xcb_discard_reply(connection, xcb_render_set_picture_filter_checked(connection, pictures[0], sizeof kBilinear - 1,
                                                                      kBilinear, 0, nullptr)
                                    .sequence);
  // PictOpSrc replaces the destination's pixels over its whole size.
  xcb_discard_reply(connection, xcb_render_composite_checked(connection, XCB_RENDER_PICT_OP_SRC, pictures[0], XCB_NONE,
                                                             pictures[1], 0, 0, 0, 0, 0, 0, windows[1].width,
                                                             windows[1].height)
                                    .sequence);
  for (xcb_render_picture_t picture : pictures)
    xcb_discard_reply(connection, xcb_render_free_picture_checked(connection, picture).sequence);
  xcb_flush(connection);
  return true;
}
