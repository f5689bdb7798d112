// RegisterPowerSettingNotification: while a window listens, the display's power state is
// asked of its source every second, and a change is posted to every listening window.
#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <list>

#include "displaypower.h"
#include "powersetting.h"
#include "winuser.h"

namespace {

constexpr int kPollMs = 1000;

// What a window is handed for each value: kept for the life of the process, so a message
// still queued when the value changes again reads what it was posted with.
const POWERBROADCAST_SETTING* SettingFor(DWORD value) {
  static const auto make = [](DWORD v) {
    POWERBROADCAST_SETTING s{GUID_CONSOLE_DISPLAY_STATE, sizeof(DWORD), {}};
    std::memcpy(s.Data, &v, sizeof v);
    return s;
  };
  static const POWERBROADCAST_SETTING off = make(0);
  static const POWERBROADCAST_SETTING on = make(1);
  return value ? &on : &off;
}

class PowerWatch : public QObject {
 public:
  PowerWatch() : source_(MakeDpmsPowerSource()) {
    timer_.setInterval(kPollMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
  }

  HPOWERNOTIFY Add(HWND hWnd) {
    windows_.push_back(hWnd);
    HPOWERNOTIFY handle = &windows_.back();
    if (!timer_.isActive()) {
      timer_.start();
      Poll();
    }
    if (state_) PostMessageW(hWnd, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(SettingFor(*state_)));
    return handle;
  }

  bool Remove(HPOWERNOTIFY handle) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](HWND& h) { return &h == handle; });
    if (it == windows_.end()) return false;
    windows_.erase(it);
    if (windows_.empty()) timer_.stop();
    return true;
  }

  void SetSource(std::unique_ptr<DisplayPowerSource> source) {
    source_ = source ? std::move(source) : MakeDpmsPowerSource();
    if (timer_.isActive()) Poll();
  }

 private:
  void Poll() {
    const std::optional<DisplayPower> power = source_->Query();
    // A source that stops knowing leaves the display on: nobody says it is off.
    if (!power && !state_) return;
    const DWORD value = !power || *power == DisplayPower::On ? 1 : 0;
    if (state_ == value) return;
    state_ = value;
    for (HWND h : windows_)
      PostMessageW(h, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(SettingFor(value)));
  }

  std::unique_ptr<DisplayPowerSource> source_;
  std::optional<DWORD> state_;  // the value last posted; none while the source never said
  std::list<HWND> windows_;     // a handle is the address of its window's entry
  QTimer timer_;
};

PowerWatch* Watch() {
  static PowerWatch* watch = nullptr;
  if (!watch && QCoreApplication::instance()) watch = new PowerWatch;  // kept for the life of the process
  return watch;
}

}  // namespace

HPOWERNOTIFY RegisterPowerSettingNotification(HWND hRecipient, const GUID* PowerSettingGuid, DWORD Flags) {
  if (!hRecipient || !PowerSettingGuid || *PowerSettingGuid != GUID_CONSOLE_DISPLAY_STATE ||
      Flags != DEVICE_NOTIFY_WINDOW_HANDLE)
    return nullptr;
  PowerWatch* watch = Watch();
  return watch ? watch->Add(hRecipient) : nullptr;
}

BOOL UnregisterPowerSettingNotification(HPOWERNOTIFY Handle) {
  PowerWatch* watch = Watch();
  return watch && Handle && watch->Remove(Handle) ? TRUE : FALSE;
}

void SetDisplayPowerSourceForTesting(std::unique_ptr<DisplayPowerSource> source) {
  if (PowerWatch* watch = Watch()) watch->SetSource(std::move(source));
}
