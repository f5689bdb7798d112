// Waits that keep answering (uiwait.h): while the user-interface thread of the full-screen saver
// waits inside a call of the program, it goes on passing input to the saver's windows, so that
// input ends the saver at once. Whatever else would run the program's code in the middle of
// that call waits for the call's end: posted messages, timers, the windows' paint, the window
// manager's close requests, and input for any window that is not one of the saver's.
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

#include "MessagePump.h"
#include "QtWindowHost.h"
#include "afxwin.h"
#include "uiwait.h"

namespace uihost {
namespace {

int g_holdDepth = 0;
std::vector<QEvent*> g_heldMessages;
std::vector<std::pair<HWND, UINT_PTR>> g_heldTimers;
std::vector<std::pair<QPointer<QObject>, QEvent*>> g_heldInput;
QObject* g_inputGate = nullptr;

// What comes from the user: input, and the window manager's close request.
bool FromTheUser(const QEvent* e) {
  if (!e->spontaneous()) return false;
  switch (e->type()) {
    case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::Shortcut:
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: case QEvent::Wheel: case QEvent::ContextMenu: case QEvent::Close:
      return true;
    default:
      return false;
  }
}

// The saver's windows are top-level drawing windows; dialogs and their controls are not.
bool IsSaverWindow(QObject* receiver) {
  QWidget* top = nullptr;
  if (receiver->isWidgetType()) {
    top = static_cast<QWidget*>(receiver)->window();
  } else if (receiver->isWindowType()) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowHandle() == receiver) top = w;
  }
  return dynamic_cast<DrawingWidget*>(top) != nullptr;
}

class InputGate : public QObject {
 protected:
  bool eventFilter(QObject* receiver, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      // Drawing windows are painted by the program: once, after the wait.
      if (!dynamic_cast<DrawingWidget*>(receiver)) return false;
      for (const auto& [r, held] : g_heldInput)
        if (r == receiver && held->type() == QEvent::Paint) return true;
    } else if (!FromTheUser(e)) {
      return false;
    } else if (e->type() != QEvent::Close && IsSaverWindow(receiver)) {
      return false;  // the saver's windows see their input; closing them is the program's to do
    }
    g_heldInput.emplace_back(receiver, e->clone());
    return true;
  }
};

void BeginHold() {
  if (g_holdDepth++ > 0) return;
  g_inputGate = new InputGate;
  QCoreApplication::instance()->installEventFilter(g_inputGate);
}

void AnswerOnce() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// What was held goes on in its order once the outermost wait is over: messages (timers that
// fell due as WM_TIMER, when still set), then input.
void EndHold() {
  if (g_holdDepth > 1) {
    --g_holdDepth;
    return;
  }
  // Messages posted meanwhile and not yet taken join the held ones, behind them.
  QObject* pump = Pump();
  QCoreApplication::sendPostedEvents(pump, 0);
  g_holdDepth = 0;
  delete g_inputGate;
  g_inputGate = nullptr;
  for (QEvent* e : std::exchange(g_heldMessages, {})) QCoreApplication::postEvent(pump, e);
  for (const auto& [hWnd, id] : std::exchange(g_heldTimers, {}))
    if (TimerSet(hWnd, id)) QCoreApplication::postEvent(pump, new PostedMessage(hWnd, WM_TIMER, id, 0));
  for (auto& [receiver, e] : std::exchange(g_heldInput, {})) {
    if (receiver) {
      QCoreApplication::postEvent(receiver, e);
    } else {
      delete e;
    }
  }
}

// Only the saver's own windows answer: top-level drawing windows. A dialog (its preview inside
// it, its buttons) or a host's window around ours waits as the program's call does.
bool CanAnswer() {
  bool any = false;
  for (HWND h : Handles(false)) {
    const QWidget* widget = Lookup(h)->GetWidget();
    if (!widget) continue;
    const WindowBinding* binding = WindowBinding::Of(widget);
    if (!binding) return false;
    if (!widget->isWindow() || !dynamic_cast<const DrawingWidget*>(widget) || binding->Hosted()) return false;
    any = true;
  }
  return any;
}

const AnsweringUi kAnsweringUi{&CanAnswer, &Closing, &BeginHold, &AnswerOnce, &EndHold};

}  // namespace

bool Holding() { return g_holdDepth > 0; }

void Hold(QEvent* e) {
  if (e->type() == kPostedMessage) {
    auto* m = static_cast<PostedMessage*>(e);
    g_heldMessages.push_back(new PostedMessage(m->hWnd, m->message, m->wParam, m->lParam));
  } else {
    g_heldMessages.push_back(new QuitMessage(static_cast<QuitMessage*>(e)->code));
  }
}

void HoldTimer(HWND hWnd, UINT_PTR id) {
  const std::pair<HWND, UINT_PTR> due{hWnd, id};
  if (std::find(g_heldTimers.begin(), g_heldTimers.end(), due) == g_heldTimers.end()) g_heldTimers.push_back(due);
}

void InstallWaitGate() { SetAnsweringUi(&kAnsweringUi); }

}  // namespace uihost
