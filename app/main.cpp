// The program's entry point: the framework's start on the one application object.
// Qt before Xlib: Xlib's macros clash with Qt's names.
#include <QApplication>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/OrvaneMovieScreenSaverApp.h"
#include "app/Watcher.h"
#include "WaylandWindows.h"
#include "endsignals.h"
#include "glwarmup.h"
#include "processenv.h"
#include "starttrace.h"
#include "windowsystem.h"
#include "x11display.h"

// An end signal is held from the program's own first instructions on (the first constructor of
// the executable, before the application object's and main): it never ends the process
// half-started.
[[gnu::constructor(101)]] static void CatchEndSignalsFirst() { CatchEndSignalsFromStart(); }

COrvaneMovieScreenSaverApp theApp;

namespace {
// No X connection at all: the device draws through EGL on Qt's own connection, so the GL
// warm-up starts once Qt has connected.
int RunOnWayland(int& argc, char** argv) {
  QApplication application(argc, argv);
  TraceStage("QApplication made");
  wayland::PublishQtDisplay();
  StartGlWarmUp();
  QApplication::setQuitOnLastWindowClosed(false);
  const int code = AfxWinMain();
  FinishGlWarmUp();
  return code;
}
}  // namespace

int main(int argc, char** argv) {
  TraceStage("process start");
  SetCommandLineFromArgs(argc, argv);
  // The watcher opens no window: it settles its own environment, and its saver gets ours.
  if (IsWatchCommand(argc, argv)) return RunWatcher(argc, argv);
  // The environment is settled before any thread starts (setenv is not safe beside a getenv
  // on another thread, and Mesa's driver reads many). A Wayland session gets Wayland windows,
  // unless the user asks for X11 (QT_QPA_PLATFORM=xcb) or the command line names a host's
  // window, which is an X11 window.
  ProvideRuntimeDirectory();
  const bool wayland = !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty() &&
                       !qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("xcb")) &&
                       !COrvaneMovieScreenSaverApp::NamesForeignWindow() && WaylandAnswers();
  UseWayland(wayland);
  qputenv("QT_QPA_PLATFORM", wayland ? "wayland" : "xcb");
  KeepSessionBusOffWithoutSession();
  if (wayland) return RunOnWayland(argc, argv);
  // The device draws from the renderer's thread into our windows.
  XInitThreads();
  // Without an X server there is nothing to show: say so instead of letting Qt abort. The
  // server may refuse a connection made right after another client left; a retry a moment
  // later gets through. The connection stays open for the device layer, so Qt's own connect
  // never follows a disconnect of ours.
  bool connected = SharedXDisplay() != nullptr;
  for (int attempt = 1; !connected && attempt < 10; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    connected = SharedXDisplay() != nullptr;
  }
  if (connected) {
    TraceStage("X connection");
    // The GL driver loads and the device's programs build while Qt starts.
    StartGlWarmUp();
  } else {
    std::fprintf(stderr, "OrvaneMovieScreenSaver: cannot open the X display \"%s\"\n", XDisplayName(nullptr));
    return 1;
  }
  QApplication application(argc, argv);
  TraceStage("QApplication made");
  EndOnLostXConnection();
  QApplication::setQuitOnLastWindowClosed(false);
  const int code = AfxWinMain();
  // A start that ends at once may find the driver still loading: it is done before the
  // libraries' own clean-up runs at exit.
  FinishGlWarmUp();
  return code;
}
