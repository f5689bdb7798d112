// SIGTERM, SIGINT and SIGHUP close the program's windows from the message loop, as a close
// by the user does, so each window's last steps still run. The handler only writes a byte
// into a pipe; the loop reads it.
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

extern "C" void OnEndSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
  errno = saved;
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
  if (g_signalPipe[0] >= 0 || !QCoreApplication::instance()) return;
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // Kept for the life of the process: a second signal while ending is read and changes
  // nothing, instead of cutting the last writes short.
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char bytes[64];
    while (read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    CloseEverything();
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) sigaction(signo, &action, nullptr);
}

}  // namespace uihost
