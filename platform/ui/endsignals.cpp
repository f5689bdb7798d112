// SIGTERM, SIGINT and SIGHUP close the program's windows from the message loop, as a close
// by the user does, so each window's last steps still run. The handler only notes the signal
// and writes a byte into a pipe; the loop reads it.
#include "endsignals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "QtWindowHost.h"
#include "afxwin.h"

namespace {

int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_endSignal = 0;

extern "C" void OnEndSignal(int) {
  const int saved = errno;
  g_endSignal = 1;
  const char byte = 1;
  if (g_signalPipe[1] >= 0) {
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
  }
  errno = saved;
}

// The pipe and the handler; nothing that needs the C++ runtime or Qt, so that it can run first.
void InstallHandler() {
  if (g_signalPipe[0] >= 0) return;
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) sigaction(signo, &action, nullptr);
}

// Dialogs and menus of Qt's own (file dialog, message box, system menu) run loops of their
// own; they end as cancelled, then every top-level window of ours gets WM_CLOSE.
void CloseEverything() {
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && dialog->isVisible() && !WindowBinding::Of(dialog)) dialog->reject();
  }
  if (uihost::PostToTopLevel(WM_CLOSE, 0, 0) == 0) uihost::PostQuit(0);
}

}  // namespace

namespace uihost {

void CatchEndSignals() {
  if (!QCoreApplication::instance()) return;
  static bool watched = false;
  if (watched) return;
  InstallHandler();
  if (g_signalPipe[0] < 0) return;
  watched = true;
  // Kept for the life of the process: a second signal while ending is read and changes
  // nothing, instead of cutting the last writes short. A signal that came before is in the
  // pipe already and is read at the loop's first turn.
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char bytes[64];
    while (read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    CloseEverything();
  });
}

}  // namespace uihost

void CatchEndSignalsFromStart() { InstallHandler(); }

bool EndSignalReceived() { return g_endSignal != 0; }
