/*
 * Subscribes one QObject slot to one D-Bus signal at construction and unsubscribes with the same
 * match fields at destruction. Deliver forwards each message to the stored handler.
 * WatchBusDisconnection builds one for the bus's local Disconnected signal.
 */
#include "BusSignal.h"

BusSignal::BusSignal(QDBusConnection bus, const QString& service, const QString& path, const QString& interface,
                     const QString& name, Handler handler)
    : bus_(std::move(bus)), service_(service), path_(path), interface_(interface), name_(name),
      handler_(std::move(handler)) {
  // The result is kept so the destructor disconnects only a subscription that took.
  subscribed_ = bus_.connect(service_, path_, interface_, name_, this, SLOT(Deliver(QDBusMessage)));
}

BusSignal::~BusSignal() {
  if (subscribed_) bus_.disconnect(service_, path_, interface_, name_, this, SLOT(Deliver(QDBusMessage)));
}

void BusSignal::Deliver(const QDBusMessage& message) {
  // An empty handler leaves signals ignored.
  if (handler_) handler_(message);
}

std::unique_ptr<BusSignal> WatchBusDisconnection(QDBusConnection bus, std::function<void()> lost) {
  // libdbus tells its own connection's end as this local signal.
  return std::make_unique<BusSignal>(bus, QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                                     QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
                                     [lost = std::move(lost)](const QDBusMessage&) {
                                       if (lost) lost();
                                     });
}
