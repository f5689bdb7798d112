// IsWindow over the shared connection: a checked request answers for any window id, ours or
// another program's, and an error comes back as a reply instead of reaching an Xlib error
// handler. On Wayland the process can name only its own windows.
#include <cstdlib>

#include <xcb/xcb.h>

#include "windowsystem.h"
#include "winuser.h"
#include "x11display.h"

BOOL IsWindow(HWND hWnd) {
  const std::uint64_t id = IdFromHwnd(hWnd);
  if (OnWayland()) return WaylandWindowKnown(id) ? TRUE : FALSE;
  if (id == 0 || id > 0xFFFFFFFFu) return FALSE;
  xcb_connection_t* connection = SharedXcbConnection();
  if (!connection || xcb_connection_has_error(connection)) return FALSE;
  xcb_generic_error_t* error = nullptr;
  xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(id)), &error);
  const BOOL exists = reply != nullptr;
  std::free(reply);
  std::free(error);
  return exists;
}
