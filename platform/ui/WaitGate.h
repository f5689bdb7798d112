// Inside the window host: the gate between Qt and the program's windows while the
// user-interface thread waits inside a call of the program (uiwait.h). Every way a Qt event
// becomes a window message passes here: the pump (posted and quit messages), the timers, a
// window's translated Qt events (WindowBinding), the dialogs' buttons, the application-state
// broadcast. User-interface thread, except where said.
#pragma once

#include "MessagePump.h"
#include "wintypes.h"

namespace uihost {

// Whether the message may run now. While a wait holds, only input for a window marked
// answering passes; anything else is kept (a copy of it), in order, for after the wait, and
// false is returned. Outside waits, and inside a message the gate let through, everything
// passes.
bool Admit(const PostedMessage& message);
// The same for the quit message.
bool AdmitQuit(int code);
// A wait holds now, and no message it let through is running.
bool Holding();
// For the length of a message that runs: whatever it causes runs inside it, as it would
// outside a wait.
class LetThrough {
 public:
  LetThrough();
  ~LetThrough();
  LetThrough(const LetThrough&) = delete;
  LetThrough& operator=(const LetThrough&) = delete;
};

// Any thread: the program's close bookkeeping, read by UiClosing. A WM_CLOSE posted to a
// window (+1) or handled (-1); the quit message posted or handled.
void CountClose(HWND hWnd, int delta);
void CountQuit(int delta);

// Marks and unmarks windows whose input runs during waits (any thread).
void SetAnswering(HWND hWnd, bool answering);

// Tells WaitAnswering how the user interface answers (once, with the pump).
void InstallWaitGate();

}  // namespace uihost
