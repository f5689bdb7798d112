// The session's idle time, from the desktop's own source. Each source is one small class
// behind this interface; OpenSessionIdleSource picks the first the session offers.
//
// Threading: a source is made, used and destroyed on one thread, which runs a Qt event loop
// (the watcher's main thread); its callbacks come from that loop, never from inside a call.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class IdleSource {
 public:
  using Callback = std::function<void()>;
  virtual ~IdleSource() = default;

  // The source's name, for messages.
  virtual const char* Name() const = 0;
  // Arms the watch (replacing one armed before): `idle` is called once, when the session has
  // had no input for `timeout`, counted from the later of the last input and this call. The
  // desktop's inhibitors hold it back where the source counts them.
  virtual void Watch(std::chrono::milliseconds timeout, Callback idle) = 0;
  // Disarms the watch; no callback follows.
  virtual void Cancel() = 0;
  // Seconds since the last input, as the source knows it (0 where it cannot tell).
  virtual unsigned IdleSeconds() const = 0;
};

// Each source: null when the session does not offer it. `lost` is called (from the event
// loop) when the source's connection goes, which means the session has ended.
std::unique_ptr<IdleSource> OpenWaylandIdleSource(IdleSource::Callback lost);  // ext-idle-notify-v1, org_kde_kwin_idle
std::unique_ptr<IdleSource> OpenMutterIdleSource(IdleSource::Callback lost);   // org.gnome.Mutter.IdleMonitor
std::unique_ptr<IdleSource> OpenX11IdleSource(IdleSource::Callback lost);      // MIT-SCREEN-SAVER

// The first source the session offers, in the order Wayland, GNOME, X11. `tried`, when given,
// receives one line per source that was tried and not taken.
std::unique_ptr<IdleSource> OpenSessionIdleSource(IdleSource::Callback lost, std::string* tried = nullptr);
