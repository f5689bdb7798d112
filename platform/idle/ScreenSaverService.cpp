/*
 * Serves org.freedesktop.ScreenSaver on a D-Bus connection once Claim has won the name, and
 * answers method calls at two object paths through handleMessage. Inhibit records an entry under a
 * rising cookie and starts watching the caller's bus name. An entry is removed by UnInhibit from
 * the same caller, or by Forget when the watcher sees the caller leave the bus, and the activity
 * callback runs when the last entry goes. Queries and SetActive go to the optional callbacks, and
 * the reply is false or zero when a callback is unset. The destructor gives back the paths and the
 * name.
 */
#include "ScreenSaverService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include "BusSignal.h"

namespace {

const QString kName = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
// Programs use either path.
const QString kPaths[] = {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")};

// Returned by introspect for either path. It describes only this interface, and its method
// signatures are the ones handleMessage checks before it answers.
const char kIntrospection[] = R"(  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit"><arg name="application_name" type="s" direction="in"/><arg name="reason_for_inhibit" type="s" direction="in"/><arg name="cookie" type="u" direction="out"/></method>
    <method name="UnInhibit"><arg name="cookie" type="u" direction="in"/></method>
    <method name="SimulateUserActivity"/>
    <method name="GetActive"><arg type="b" direction="out"/></method>
    <method name="SetActive"><arg name="e" type="b" direction="in"/><arg type="b" direction="out"/></method>
    <method name="GetActiveTime"><arg name="seconds" type="u" direction="out"/></method>
    <method name="GetSessionIdleTime"><arg name="seconds" type="u" direction="out"/></method>
    <signal name="ActiveChanged"><arg type="b"/></signal>
  </interface>
)";

}  // namespace

// The name is requested with do-not-queue, so when another process holds it the reply is not
// primary-owner and Claim returns null instead of waiting in line. A bus that does not answer
// within kBusCallTimeoutMs gives an error reply, which also means null.
std::unique_ptr<ScreenSaverService> ScreenSaverService::Claim(QDBusConnection bus, Callbacks callbacks) {
  if (!bus.isConnected()) return nullptr;
  // RequestName with a bounded wait; an owner already there keeps the name.
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
  constexpr uint kDoNotQueue = 4;
  call << kName << kDoNotQueue;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kBusCallTimeoutMs);
  constexpr uint kPrimaryOwner = 1;
  // An error reply, an empty argument list or any code other than primary owner gives null, and no
  // object is registered.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
      reply.arguments().first().toUInt() != kPrimaryOwner) {
    return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it; Claim is the only way to build
  // one.
  std::unique_ptr<ScreenSaverService> service(new ScreenSaverService(bus, std::move(callbacks)));
  // The same object answers both paths. handleMessage never looks at the path, so a call behaves
  // alike on either.
  for (const QString& path : kPaths) bus.registerVirtualObject(path, service.get(), QDBusConnection::SingleNode);
  return service;
}

ScreenSaverService::ScreenSaverService(QDBusConnection bus, Callbacks callbacks)
    : bus_(std::move(bus)), callbacks_(std::move(callbacks)),
      callers_(new QDBusServiceWatcher(QString(), bus_, QDBusServiceWatcher::WatchForUnregistration, this)) {
  QObject::connect(callers_, &QDBusServiceWatcher::serviceUnregistered, [this](const QString& caller) { Forget(caller); });
}

ScreenSaverService::~ScreenSaverService() {
  // The paths are unregistered first and then the name, undoing Claim in reverse order.
  for (const QString& path : kPaths) bus_.unregisterObject(path);
  bus_.unregisterService(kName);
}

void ScreenSaverService::AnnounceActive(bool active) {
  for (const QString& path : kPaths) {
    // One signal is sent per path, so listeners matching either path hear it.
    QDBusMessage signal = QDBusMessage::createSignal(path, kInterface, QStringLiteral("ActiveChanged"));
    signal << active;
    bus_.send(signal);
  }
}

QString ScreenSaverService::introspect(const QString&) const { return QString::fromLatin1(kIntrospection); }

bool ScreenSaverService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  // Returning false leaves the message to the connection, so signals and other message types are
  // never answered here.
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  // A call with no interface is accepted; a call naming any other interface is refused.
  if (!message.interface().isEmpty() && message.interface() != kInterface) return false;
  const QString member = message.member();
  const QList<QVariant> args = message.arguments();
  QDBusMessage reply;
  // Matching the signature as well as the member lets args be indexed directly: "ss" guarantees
  // two strings.
  if (member == QLatin1String("Inhibit") && message.signature() == QLatin1String("ss")) {
    // Cookies start at 1 and go up by one per call, whoever the caller is, so the first two
    // Inhibit calls get 1 and 2.
    const uint cookie = nextCookie_++;
    inhibitors_[cookie] = Inhibitor{message.service(), args[0].toString(), args[1].toString()};
    // Watching the sender's unique name lets Forget drop its entries if it leaves without calling
    // UnInhibit.
    callers_->addWatchedService(message.service());
    reply = message.createReply(QVariant::fromValue(cookie));
  } else if (member == QLatin1String("UnInhibit") && message.signature() == QLatin1String("u")) {
    // An unknown cookie, or one held by another caller, changes nothing but still gets an empty
    // reply.
    const auto it = inhibitors_.find(args[0].toUInt());
    // Only its caller ends an inhibitor.
    if (it != inhibitors_.end() && it->second.caller == message.service()) {
      inhibitors_.erase(it);
      // activity is reported only when this removal empties the map, the same rule Forget follows.
      if (inhibitors_.empty() && callbacks_.activity) callbacks_.activity();
    }
    reply = message.createReply();
  } else if (member == QLatin1String("SimulateUserActivity") && message.signature().isEmpty()) {
    if (callbacks_.activity) callbacks_.activity();
    reply = message.createReply();
  } else if (member == QLatin1String("GetActive") && message.signature().isEmpty()) {
    // An unset callback answers false or 0, so every call still gets a reply of the declared type.
    reply = message.createReply(callbacks_.active && callbacks_.active());
  } else if (member == QLatin1String("SetActive") && message.signature() == QLatin1String("b")) {
    reply = message.createReply(callbacks_.setActive && callbacks_.setActive(args[0].toBool()));
  } else if (member == QLatin1String("GetActiveTime") && message.signature().isEmpty()) {
    // The 0u keeps both branches unsigned, so the reply carries the D-Bus type u that the
    // introspection declares.
    reply = message.createReply(QVariant::fromValue(callbacks_.activeSeconds ? callbacks_.activeSeconds() : 0u));
  } else if (member == QLatin1String("GetSessionIdleTime") && message.signature().isEmpty()) {
    reply = message.createReply(QVariant::fromValue(callbacks_.idleSeconds ? callbacks_.idleSeconds() : 0u));
  } else {
    // An unknown member or a mismatched signature is left to the connection.
    return false;
  }
  // The reply goes out on the connection the call came in on.
  connection.send(reply);
  return true;
}

// Called when a watched caller's name leaves the bus. It removes every entry of that caller; for
// example, a caller that held cookies 3 and 5 loses both.
void ScreenSaverService::Forget(const QString& caller) {
  bool removed = false;
  for (auto it = inhibitors_.begin(); it != inhibitors_.end();) {
    if (it->second.caller == caller) {
      it = inhibitors_.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  // The name is unwatched even if it held no entries, so a caller is watched again only after a
  // new Inhibit.
  callers_->removeWatchedService(caller);
  // activity runs only if this caller's entries were the last ones. A caller that held none, or
  // one leaving while others still hold entries, changes nothing.
  if (removed && inhibitors_.empty() && callbacks_.activity) callbacks_.activity();
}
