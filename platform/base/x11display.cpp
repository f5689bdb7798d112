#include "x11display.h"

#include "windowsystem.h"

#include <unistd.h>

#include <mutex>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>

namespace {
// The X server is gone (it ended or crashed): nothing more can be shown. Xlib's default ends the
// process with exit() from whichever thread noticed, which may run at the same time as Qt's own
// exit() on the main thread when it notices too; two exits at once crash in the exit handlers.
// The process ends here at once instead.
int OnConnectionLost(Display*) {
  static const char message[] = "OrvaneMovieScreenSaver: the connection to the X server is gone\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
  _exit(1);
}
}  // namespace

_XDisplay* SharedXDisplay() {
  static std::mutex mutex;
  static Display* display = nullptr;
  // (a Wayland process opens none, even where Xwayland runs)
  if (OnWayland()) return nullptr;
  std::lock_guard lock(mutex);
  if (!display) display = XOpenDisplay(nullptr);
  return display;
}

void EndOnLostXConnection() { XSetIOErrorHandler(OnConnectionLost); }

xcb_connection_t* SharedXcbConnection() {
  Display* display = SharedXDisplay();
  return display ? XGetXCBConnection(display) : nullptr;
}
