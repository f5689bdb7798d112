// Inside the window host: the pump that delivers posted messages, quit messages and window
// timers on the user-interface thread, and the messages the wait's gate keeps for after a wait.
#pragma once

#include <QEvent>
#include <QObject>

#include "wintypes.h"

namespace uihost {

extern const QEvent::Type kPostedMessage;
extern const QEvent::Type kQuit;

// Where a message for a window comes from.
enum class Source {
  Posted,  // PostMessage
  Sent,    // a Qt event of the window, translated (input, paint, resize, activation, close)
  Timer,   // a window timer that fell due
};

struct PostedMessage : QEvent {
  PostedMessage(HWND h, UINT m, WPARAM w, LPARAM l, Source s = Source::Posted)
      : QEvent(kPostedMessage), hWnd(h), message(m), wParam(w), lParam(l), source(s) {}
  HWND hWnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  Source source;
};
struct QuitMessage : QEvent {
  explicit QuitMessage(int c) : QEvent(kQuit), code(c) {}
  int code;
};

// The pump, made with the first window (null before the Qt application is made). Every posted
// message goes through its queue, so messages arrive in the order they were posted; the gate
// puts what it kept back into it, in order.
QObject* Pump();
// Whether the window's timer is still set.
bool TimerSet(HWND hWnd, UINT_PTR id);
// Stops and forgets every timer of the window.
void KillTimers(HWND hWnd);

}  // namespace uihost
