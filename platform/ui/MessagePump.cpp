// The message pump: posted messages in their order, quit messages, window timers and the
// application-state broadcast.
#include "MessagePump.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <map>

#include "QtWindowHost.h"
#include "WaitGate.h"
#include "afxwin.h"

namespace uihost {

// Event types registered with Qt, distinct from Qt's own types; the pump's event() uses them to
// tell its two kinds of message apart.
const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kQuit = static_cast<QEvent::Type>(QEvent::registerEventType());

namespace {

// Lives on the user-interface thread.
class MessagePump : public QObject {
 public:
  // Every state other than active counts as inactive, so a move between two inactive states sends
  // nothing; only a real change of the active state is broadcast as WM_ACTIVATEAPP.
  MessagePump() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      connect(app, &QGuiApplication::applicationStateChanged, this,
              [this](Qt::ApplicationState state) {
                const bool active = state == Qt::ApplicationActive;
                if (active != active_) {
                  active_ = active;
                  BroadcastActivateApp(active);
                }
              });
    }
    WatchDisplays(this);
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == kPostedMessage) {
      auto* m = static_cast<PostedMessage*>(e);
      // Only a message that Admit lets through is delivered now; the event counts as handled
      // either way.
      if (Admit(*m)) Deliver(*m);
      return true;
    }
    if (e->type() == kQuit) {
      const int code = static_cast<QuitMessage*>(e)->code;
      // A quit that AdmitQuit turns down changes neither the pending count nor the event loop.
      if (!AdmitQuit(code)) return true;
      // Balances PostQuit's CountQuit(+1). The quit code is stored on the application before the
      // loop is asked to exit with it.
      CountQuit(-1);
      if (CWinApp* app = AfxGetApp()) app->m_nQuitCode = code;
      QCoreApplication::exit(code);
      return true;
    }
    return QObject::event(e);
  }

 private:
  static void Deliver(const PostedMessage& m) {
    // The close count drops as soon as the WM_CLOSE is admitted, even when its window has gone
    // meanwhile, so it matches Post's increment.
    if (m.source == Source::Posted && m.message == WM_CLOSE) CountClose(m.hWnd, -1);
    // A timer message can wait in the queue after KillTimer, so the timer is checked again when
    // the message is delivered.
    if (m.source == Source::Timer && !TimerSet(m.hWnd, m.wParam)) return;  // killed meanwhile
    CWnd* wnd = Lookup(m.hWnd);
    if (!wnd) return;
    if (m.source == Source::Sent) {
      SendFromQt(wnd, m.message, m.wParam, m.lParam);  // (kept by a wait: its window's events come late)
    } else {
      AfxCallWndProc(wnd, m.hWnd, m.message, m.wParam, m.lParam);
    }
  }

  bool active_ = false;
};

std::atomic<MessagePump*> g_pump{nullptr};

// Timers by window and id; each a child of the pump.
std::map<std::pair<HWND, UINT_PTR>, QTimer*>& Timers() {
  static std::map<std::pair<HWND, UINT_PTR>, QTimer*> timers;
  return timers;
}

}  // namespace

QObject* Pump() {
  // Made on the first call after the Qt application exists. Post only reads this pointer and never
  // makes the pump, so posting before then fails.
  MessagePump* pump = g_pump.load();
  if (!pump && QCoreApplication::instance()) {
    pump = new MessagePump;  // kept for the life of the process
    g_pump.store(pump);
    InstallWaitGate();
  }
  return pump;
}

bool TimerSet(HWND hWnd, UINT_PTR id) { return Timers().count({hWnd, id}) != 0; }

void KillTimers(HWND hWnd) {
  auto& timers = Timers();
  for (auto it = timers.begin(); it != timers.end();) {
    if (it->first.first == hWnd) {
      it->second->stop();
      it->second->deleteLater();  // may be the timer whose message is being handled
      it = timers.erase(it);
    } else {
      ++it;
    }
  }
}

bool SetTimer(HWND hWnd, UINT_PTR id, UINT elapse) {
  QObject* pump = Pump();
  if (!pump || !Lookup(hWnd)) return false;
  // operator[] makes an empty slot on first use. A second SetTimer for the same window and id
  // reuses the QTimer and only restarts it with the new interval.
  QTimer*& timer = Timers()[{hWnd, id}];
  if (!timer) {
    timer = new QTimer(pump);
    // A timeout goes through Admit as a timer message would, so a wait can hold it back; otherwise
    // it is handed straight to the window.
    QObject::connect(timer, &QTimer::timeout, pump, [hWnd, id] {
      if (!Admit(PostedMessage(hWnd, WM_TIMER, id, 0, Source::Timer))) return;
      if (CWnd* wnd = Lookup(hWnd)) AfxCallWndProc(wnd, hWnd, WM_TIMER, id, 0);
    });
  }
  // QTimer takes an int, so intervals above 0x7FFFFFFF ms are capped at that value.
  timer->start(static_cast<int>(std::min<UINT>(elapse, 0x7FFFFFFF)));
  return true;
}

bool KillTimer(HWND hWnd, UINT_PTR id) {
  auto& timers = Timers();
  auto it = timers.find({hWnd, id});
  if (it == timers.end()) return false;
  it->second->stop();
  it->second->deleteLater();
  timers.erase(it);
  return true;
}

bool Post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  QObject* pump = g_pump.load();
  // Only windows that IsOurs knows take messages.
  if (!pump || !IsOurs(hWnd)) return false;
  // Counted before posting, so the pending close shows as soon as Post returns; Deliver takes the
  // count back.
  if (message == WM_CLOSE) CountClose(hWnd, +1);
  QCoreApplication::postEvent(pump, new PostedMessage(hWnd, message, wParam, lParam));
  return true;
}

void PostQuit(int code) {
  // Unlike Post, this makes the pump when it does not exist yet.
  if (QObject* pump = Pump()) {
    CountQuit(+1);
    QCoreApplication::postEvent(pump, new QuitMessage(code));
  }
}

int PostToTopLevel(UINT message, WPARAM wParam, LPARAM lParam) {
  int posted = 0;
  // Each bool adds as 0 or 1, so the result counts the posts that succeeded.
  for (HWND h : Handles(true)) posted += Post(h, message, wParam, lParam);
  return posted;
}

void BroadcastActivateApp(bool active) {
  for (HWND h : Handles(true)) {
    // Sent at once through SendFromQt rather than posted, to each top-level window that Lookup
    // still finds.
    if (CWnd* wnd = Lookup(h)) SendFromQt(wnd, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
  }
}

}  // namespace uihost
