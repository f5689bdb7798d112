// A D-Bus signal delivered to a function: QtDBus hands signals to slots only, so each
// subscription is one small object with one slot.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <functional>

class BusSignal final : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const QDBusMessage&)>;
  // Subscribes on `bus` (service may be empty for any sender); `Subscribed` tells whether it took.
  BusSignal(QDBusConnection bus, const QString& service, const QString& path, const QString& interface,
            const QString& name, Handler handler);
  ~BusSignal() override;
  bool Subscribed() const { return subscribed_; }

 public Q_SLOTS:
  void Deliver(const QDBusMessage& message);

 private:
  QDBusConnection bus_;
  QString service_, path_, interface_, name_;
  Handler handler_;
  bool subscribed_;
};

// Calls with a bounded wait: a bus or a peer that does not answer costs at most this long.
constexpr int kBusCallTimeoutMs = 2000;

// `lost` is called when the connection to the bus drops (the session has ended).
std::unique_ptr<BusSignal> WatchBusDisconnection(QDBusConnection bus, std::function<void()> lost);
