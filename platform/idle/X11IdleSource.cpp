// X11: the MIT-SCREEN-SAVER extension's idle time (the time since the server's last input, which
// XResetScreenSaver, and so `xset s reset` and xdg-screensaver's reset, set back to zero). The
// server sends no event when a given idle time is reached, so the source asks once when the
// time could at the earliest be up, and again for what is left after the input it finds.
// Qt before Xlib: Xlib's macros clash with Qt's names.
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "IdleSource.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class X11IdleSource final : public IdleSource {
 public:
  X11IdleSource(Display* display, Callback lost)
      : display_(display), info_(XScreenSaverAllocInfo()), lost_(std::move(lost)),
        notifier_(ConnectionNumber(display), QSocketNotifier::Read) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
    // No events are asked for: the connection becomes readable when the server goes.
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { Drain(); });
  }
  ~X11IdleSource() override {
    notifier_.setEnabled(false);
    if (info_) XFree(info_);
    // A connection the server has closed is left alone: Xlib would end the process on it.
    if (!lostOnce_) XCloseDisplay(display_);
  }

  const char* Name() const override { return "X11 MIT-SCREEN-SAVER"; }

  void Watch(milliseconds timeout, Callback idle) override {
    timeout_ = std::max(timeout, milliseconds(1000));
    idle_ = std::move(idle);
    armed_ = Clock::now();
    timer_.start(timeout_);
  }

  void Cancel() override {
    timer_.stop();
    idle_ = nullptr;
  }

  unsigned IdleSeconds() const override { return static_cast<unsigned>(ServerIdle().count() / 1000); }

 private:
  milliseconds ServerIdle() const {
    if (lostOnce_ || !info_ || !XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_)) return milliseconds(0);
    return milliseconds(info_->idle);
  }

  void Check() {
    if (!idle_ || ConnectionLost()) return;
    const auto sinceArmed = std::chrono::duration_cast<milliseconds>(Clock::now() - armed_);
    const milliseconds idleFor = std::min(ServerIdle(), sinceArmed);
    if (idleFor + milliseconds(50) >= timeout_) {
      Callback idle = std::move(idle_);
      idle_ = nullptr;
      idle();
      return;
    }
    timer_.start(timeout_ - idleFor);
  }

  // True (and the session told) when the server has closed the connection.
  bool ConnectionLost() {
    if (lostOnce_) return true;
    char byte;
    const ssize_t n = recv(ConnectionNumber(display_), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) return false;
    lostOnce_ = true;
    notifier_.setEnabled(false);
    timer_.stop();
    idle_ = nullptr;
    if (lost_) lost_();
    return true;
  }

  void Drain() {
    if (ConnectionLost()) return;
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }

  Display* display_;
  XScreenSaverInfo* info_;
  Callback lost_;
  QSocketNotifier notifier_;
  QTimer timer_;
  milliseconds timeout_{0};
  Clock::time_point armed_;
  Callback idle_;
  bool lostOnce_ = false;
};

}  // namespace

std::unique_ptr<IdleSource> OpenX11IdleSource(IdleSource::Callback lost) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  int eventBase = 0, errorBase = 0;
  if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<X11IdleSource>(display, std::move(lost));
}
