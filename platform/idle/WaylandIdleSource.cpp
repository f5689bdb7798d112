// Wayland: the compositor's idle protocol on the first seat, ext-idle-notify-v1 where the
// compositor offers it, else org_kde_kwin_idle (sway 1.7, Plasma 5). Both count the
// compositor's idle inhibitors (a playing video's surface) and start counting when the
// notification is made. The connection is read from the event loop; its loss ends the session.
#include <wayland-client.h>

#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>

#include "IdleSource.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

namespace {

using std::chrono::milliseconds;

// Holds the Wayland connection and the globals bound from it. It keeps at most one idle
// notification, which each Watch replaces and Cancel drops.
class WaylandIdleSource final : public IdleSource {
 public:
  WaylandIdleSource(wl_display* display, Callback lost) : display_(display), lost_(std::move(lost)) {}
  ~WaylandIdleSource() override {
    // The socket notifier goes first so no Read runs during teardown. The notification and globals
    // are destroyed before the registry, and the display is disconnected last because the proxies
    // belong to it.
    notifier_.reset();
    DropNotification();
    if (extNotifier_) ext_idle_notifier_v1_destroy(extNotifier_);
    if (kdeIdle_) org_kde_kwin_idle_destroy(kdeIdle_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }

  // Binds the globals; false when the compositor offers no seat or no idle protocol.
  bool Bind() {
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener kListener = {&WaylandIdleSource::Global, &WaylandIdleSource::GlobalRemove};
    wl_registry_add_listener(registry_, &kListener, this);
    // One roundtrip makes the compositor send every current global, so Global has run for each of
    // them before the checks below.
    if (wl_display_roundtrip(display_) < 0) return false;
    // A seat and at least one of the two idle globals are required. Without them the caller gets
    // null, and the destructor cleans up what was bound.
    if (!seat_ || (!extNotifier_ && !kdeIdle_)) return false;
    // Reading from the socket starts only after a successful bind.
    notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Read(); });
    return true;
  }

  // When both globals exist the ext one is used, matching the choice Watch makes.
  const char* Name() const override { return extNotifier_ ? "Wayland ext-idle-notify-v1" : "Wayland org_kde_kwin_idle"; }

  void Watch(milliseconds timeout, Callback idle) override {
    // The previous notification, callback and pending fire are dropped first, so only the newest
    // timeout can call back.
    DropNotification();
    idle_ = std::move(idle);
    // Times under a second are raised to 1000 ms and passed in the protocol's 32-bit field; for
    // example, 250 ms asks for 1000.
    const auto ms = static_cast<uint32_t>(std::max<long long>(timeout.count(), 1000));
    if (extNotifier_) {
      extNotification_ = ext_idle_notifier_v1_get_idle_notification(extNotifier_, ms, seat_);
      static const ext_idle_notification_v1_listener kListener = {&WaylandIdleSource::ExtIdled,
                                                                  &WaylandIdleSource::ExtResumed};
      ext_idle_notification_v1_add_listener(extNotification_, &kListener, this);
    } else {
      kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, ms);
      static const org_kde_kwin_idle_timeout_listener kListener = {&WaylandIdleSource::KdeIdle,
                                                                   &WaylandIdleSource::KdeResumed};
      org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &kListener, this);
    }
    // The request waits in libwayland's buffer until it is flushed, and the compositor starts
    // counting only once it receives it.
    Flush();
  }

  void Cancel() override {
    DropNotification();
    Flush();
  }

  unsigned IdleSeconds() const override { return 0; }

 private:
  static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* self = static_cast<WaylandIdleSource*>(data);
    // Only the first seat is bound; later seats are ignored.
    if (!self->seat_ && std::strcmp(interface, wl_seat_interface.name) == 0) {
      self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
      self->extNotifier_ =
          static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
      self->kdeIdle_ = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
  }
  // Removal of a global is not tracked.
  static void GlobalRemove(void*, wl_registry*, uint32_t) {}

  // Both protocols are handled alike: idle sets the flag and resume does nothing, so one Watch
  // gives at most one callback.
  static void ExtIdled(void* data, ext_idle_notification_v1*) { static_cast<WaylandIdleSource*>(data)->Fire(); }
  static void ExtResumed(void*, ext_idle_notification_v1*) {}
  static void KdeIdle(void* data, org_kde_kwin_idle_timeout*) { static_cast<WaylandIdleSource*>(data)->Fire(); }
  static void KdeResumed(void*, org_kde_kwin_idle_timeout*) {}

  // Events are only queued while reading: the callback runs afterwards from the event loop's turn.
  void Fire() { fired_ = true; }

  // Each pointer is checked before it is destroyed and then nulled, so a second call, or a call
  // before any Watch, does nothing further.
  void DropNotification() {
    if (extNotification_) ext_idle_notification_v1_destroy(extNotification_);
    // Each protocol has its own ending request: release for the KDE timeout, destroy for the ext
    // notification.
    if (kdeTimeout_) org_kde_kwin_idle_timeout_release(kdeTimeout_);
    extNotification_ = nullptr;
    kdeTimeout_ = nullptr;
    idle_ = nullptr;
    fired_ = false;
  }

  void Flush() {
    // EAGAIN means the socket buffer is full and the data stays queued for a later flush. Any
    // other error counts as a lost connection.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) Lose();
  }

  void Read() {
    // dispatch reads and runs the queued events, so Fire may set fired_ during this call.
    if (wl_display_dispatch(display_) < 0) {
      Lose();
      return;
    }
    if (fired_ && idle_) {
      fired_ = false;
      // The callback is moved out before it runs, so a Watch made from inside it installs a new
      // callback that this call does not clear.
      Callback idle = std::move(idle_);
      idle_ = nullptr;
      idle();
    }
  }

  void Lose() {
    // Disabling the notifier stops further reads on the dead socket before the session is told.
    if (notifier_) notifier_->setEnabled(false);
    if (lost_) lost_();
  }

  wl_display* display_;
  Callback lost_;
  std::unique_ptr<QSocketNotifier> notifier_;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* extNotifier_ = nullptr;
  org_kde_kwin_idle* kdeIdle_ = nullptr;
  ext_idle_notification_v1* extNotification_ = nullptr;
  org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
  Callback idle_;
  bool fired_ = false;
};

}  // namespace

std::unique_ptr<IdleSource> OpenWaylandIdleSource(IdleSource::Callback lost) {
  // An unset or empty WAYLAND_DISPLAY gives null without connecting; wl_display_connect(nullptr)
  // otherwise reads that same variable.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  auto source = std::make_unique<WaylandIdleSource>(display, std::move(lost));
  // On a failed bind the source is destroyed here, which disconnects the display.
  if (!source->Bind()) return nullptr;
  return source;
}
