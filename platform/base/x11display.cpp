#include "x11display.h"

#include <mutex>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>

_XDisplay* SharedXDisplay() {
  static std::mutex mutex;
  static Display* display = nullptr;
  std::lock_guard lock(mutex);
  if (!display) display = XOpenDisplay(nullptr);
  return display;
}

xcb_connection_t* SharedXcbConnection() {
  Display* display = SharedXDisplay();
  return display ? XGetXCBConnection(display) : nullptr;
}
