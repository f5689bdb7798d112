// Inside the window host: the pump that delivers posted messages, quit messages and window
// timers on the user-interface thread, and what the wait's gate (WaitGate.cpp) holds of them.
#pragma once

#include <QEvent>
#include <QObject>

#include "wintypes.h"

namespace uihost {

extern const QEvent::Type kPostedMessage;
extern const QEvent::Type kQuit;

struct PostedMessage : QEvent {
  PostedMessage(HWND h, UINT m, WPARAM w, LPARAM l) : QEvent(kPostedMessage), hWnd(h), message(m), wParam(w), lParam(l) {}
  HWND hWnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
struct QuitMessage : QEvent {
  explicit QuitMessage(int c) : QEvent(kQuit), code(c) {}
  int code;
};

// The pump, made with the first window (null before the Qt application is made). Every posted
// message goes through its queue, so messages arrive in the order they were posted.
QObject* Pump();
// Whether the window's timer is still set.
bool TimerSet(HWND hWnd, UINT_PTR id);
// Stops and forgets every timer of the window.
void KillTimers(HWND hWnd);
// A WM_CLOSE or quit message is posted and not handled yet.
bool Closing();

// The wait's gate (WaitGate.cpp).
// True while a wait holds what would run the program's code.
bool Holding();
// Keeps a posted or quit message for after the wait.
void Hold(QEvent* e);
// Keeps a timer that fell due for after the wait.
void HoldTimer(HWND hWnd, UINT_PTR id);
// Tells WaitAnswering how the user interface answers (once, with the pump).
void InstallWaitGate();

}  // namespace uihost
