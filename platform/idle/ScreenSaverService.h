// org.freedesktop.ScreenSaver on the session bus, for a session where nobody else offers it
// (plain X11 desktops): players and browsers ask it to hold the saver back while they play
// (Inhibit/UnInhibit), or report activity (SimulateUserActivity). An inhibitor lives until
// UnInhibit or until its caller leaves the bus.
//
// Threading: made, called and destroyed on the thread of the Qt event loop that serves it;
// the callbacks come from that loop.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QDBusServiceWatcher;

class ScreenSaverService final : public QDBusVirtualObject {
 public:
  struct Callbacks {
    std::function<void()> activity;          // input reported, or the last inhibitor gone
    std::function<bool(bool)> setActive;     // SetActive: start (true) or end the saver
    std::function<bool()> active;            // GetActive
    std::function<unsigned()> activeSeconds; // GetActiveTime
    std::function<unsigned()> idleSeconds;   // GetSessionIdleTime
  };

  // Takes the name on the bus when nobody owns it; null when it is owned or the bus is absent.
  static std::unique_ptr<ScreenSaverService> Claim(QDBusConnection bus, Callbacks callbacks);
  ~ScreenSaverService() override;

  bool Inhibited() const { return !inhibitors_.empty(); }
  // ActiveChanged, sent when the saver starts or ends.
  void AnnounceActive(bool active);

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  ScreenSaverService(QDBusConnection bus, Callbacks callbacks);
  void Forget(const QString& caller);

  struct Inhibitor {
    QString caller, application, reason;
  };
  QDBusConnection bus_;
  Callbacks callbacks_;
  std::map<uint, Inhibitor> inhibitors_;
  uint nextCookie_ = 1;
  QDBusServiceWatcher* callers_;
};
