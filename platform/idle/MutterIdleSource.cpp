// GNOME: mutter's idle monitor on the session bus (org.gnome.Mutter.IdleMonitor, the "Core"
// monitor of all devices). An idle watch fires when the idle time reaches its interval; mutter
// holds it back while gnome-session has an idle inhibitor. The monitor's name leaving the bus
// (mutter gone) or the bus itself going ends the session.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <algorithm>

#include "BusSignal.h"
#include "IdleSource.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const QString kService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");

class MutterIdleSource final : public IdleSource {
 public:
  // Mutter's name leaving the bus and the bus dropping both lead to Lose, which reports the loss
  // only once.
  MutterIdleSource(QDBusConnection bus, Callback lost)
      : bus_(std::move(bus)), lost_(std::move(lost)),
        nameWatcher_(kService, bus_, QDBusServiceWatcher::WatchForUnregistration) {
    QObject::connect(&nameWatcher_, &QDBusServiceWatcher::serviceUnregistered, [this] { Lose(); });
    disconnection_ = WatchBusDisconnection(bus_, [this] { Lose(); });
    fired_ = std::make_unique<BusSignal>(bus_, kService, kPath, kInterface, QStringLiteral("WatchFired"),
                                         [this](const QDBusMessage& message) { OnFired(message); });
    timer_.setSingleShot(true);
    // The single-shot timer waits out the rest of the timeout when mutter fires early, then asks
    // the idle time.
    QObject::connect(&timer_, &QTimer::timeout, [this] { AskIdleTime(); });
  }
  ~MutterIdleSource() override { RemoveWatch(); }

  bool Subscribed() const { return fired_->Subscribed(); }

  const char* Name() const override { return "GNOME org.gnome.Mutter.IdleMonitor"; }

  void Watch(milliseconds timeout, Callback idle) override {
    Cancel();
    // Intervals below one second are raised to it, so 200 ms becomes 1000 ms.
    timeout_ = std::max(timeout, milliseconds(1000));
    idle_ = std::move(idle);
    armed_ = Clock::now();
    // The generation tags the asynchronous reply: one arriving after Cancel or a newer Watch
    // removes its now unwanted watch at once.
    const unsigned generation = ++generation_;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("AddIdleWatch"));
    call << static_cast<qulonglong>(timeout_.count());
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kBusCallTimeoutMs));
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, [this, generation](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      QDBusPendingReply<uint> reply = *w;
      // On error no watch id is stored, so no WatchFired matches and idle never comes for this
      // arming.
      if (reply.isError()) return;
      if (generation != generation_) {
        RemoveWatchId(reply.value());
        return;
      }
      watchId_ = reply.value();
    });
  }

  void Cancel() override {
    // Bumping the generation makes pending AddIdleWatch and GetIdletime replies be discarded.
    ++generation_;
    timer_.stop();
    idle_ = nullptr;
    RemoveWatch();
  }

  unsigned IdleSeconds() const override { return lastIdleMs_ / 1000; }

 private:
  void OnFired(const QDBusMessage& message) {
    // Signals are ignored when disarmed, when they carry no arguments, or when they name another
    // watch id.
    if (!idle_ || message.arguments().isEmpty() || message.arguments().first().toUInt() != watchId_) return;
    // The watch counts from the last input, which may lie before the watch was armed.
    const auto sinceArmed = std::chrono::duration_cast<milliseconds>(Clock::now() - armed_);
    // For example, with a 5000 ms timeout mutter may fire 2000 ms after arming because input
    // stopped earlier; the timer then runs 3000 ms more. The 50 ms allows for timing slack.
    if (sinceArmed + milliseconds(50) >= timeout_) {
      Fire();
      return;
    }
    timer_.start(timeout_ - sinceArmed);
  }

  // Past the armed time: idle if no input came since the watch was armed.
  void AskIdleTime() {
    const unsigned generation = generation_;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetIdletime"));
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kBusCallTimeoutMs));
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, [this, generation](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      QDBusPendingReply<qulonglong> reply = *w;
      if (reply.isError() || generation != generation_ || !idle_) return;
      // The idle time is clamped to 32 bits for IdleSeconds.
      lastIdleMs_ = static_cast<unsigned>(std::min<qulonglong>(reply.value(), 0xFFFFFFFFull));
      const auto sinceArmed = std::chrono::duration_cast<milliseconds>(Clock::now() - armed_);
      // Otherwise the watch fires again after the next input and idle time.
      if (milliseconds(reply.value()) + milliseconds(50) >= sinceArmed) Fire();
    });
  }

  void Fire() {
    // The callback is moved out and the watch removed first, so the callback may call Watch to arm
    // a fresh one.
    Callback idle = std::move(idle_);
    idle_ = nullptr;
    RemoveWatch();
    if (idle) idle();
  }

  void RemoveWatch() {
    if (watchId_) RemoveWatchId(watchId_);
    watchId_ = 0;
  }

  void RemoveWatchId(uint id) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("RemoveWatch"));
    call << id;
    // NoBlock sends the removal without waiting for a reply.
    bus_.call(call, QDBus::NoBlock);
  }

  void Lose() {
    // Name loss and bus disconnection may both arrive; only the first one counts.
    if (lostOnce_) return;
    lostOnce_ = true;
    Cancel();
    if (lost_) lost_();
  }

  QDBusConnection bus_;
  Callback lost_;
  QDBusServiceWatcher nameWatcher_;
  std::unique_ptr<BusSignal> disconnection_;
  std::unique_ptr<BusSignal> fired_;
  QTimer timer_;
  milliseconds timeout_{0};
  Clock::time_point armed_;
  Callback idle_;
  uint watchId_ = 0;
  unsigned generation_ = 0;
  unsigned lastIdleMs_ = 0;
  bool lostOnce_ = false;
};

// Whether the name has an owner, asked with a bounded wait.
bool HasOwner(QDBusConnection& bus, const QString& name) {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  call << name;
  // The blocking call is bounded by kBusCallTimeoutMs; an error or a reply without arguments
  // counts as no owner.
  const QDBusMessage reply = bus.call(call, QDBus::Block, kBusCallTimeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() && reply.arguments().first().toBool();
}

}  // namespace

std::unique_ptr<IdleSource> OpenMutterIdleSource(IdleSource::Callback lost) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Offered only when the session bus is connected and the monitor's name has an owner.
  if (!bus.isConnected() || !HasOwner(bus, kService)) return nullptr;
  auto source = std::make_unique<MutterIdleSource>(bus, std::move(lost));
  // Without the WatchFired subscription no watch could ever fire, so the source is refused.
  if (!source->Subscribed()) return nullptr;
  return source;
}
