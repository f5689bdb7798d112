// The wait's gate (WaitGate.h). While the user-interface thread waits inside a call of the
// program, Qt keeps running; what Qt would hand to the program is held here unless it is input
// for a window that answers, and goes on, in its order, once the outermost wait is over.
#include "WaitGate.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "QtWindowHost.h"
#include "afxwin.h"
#include "uiwait.h"
#include "windowsystem.h"

namespace uihost {
namespace {

// What the wait holds (user-interface thread).
int g_holdDepth = 0;   // waits in progress, nested
int g_letThrough = 0;  // messages let through by the innermost wait, running now
std::vector<int> g_outerLetThrough;  // the same for each wait around it
std::vector<std::unique_ptr<QEvent>> g_held;

// Which windows answer and what is closing (any thread).
std::mutex g_mutex;
std::unordered_set<HWND> g_answering;
std::unordered_map<HWND, int> g_closes;  // WM_CLOSE posted and not handled, by window
int g_quits = 0;

bool IsInput(UINT message) {
  switch (message) {
    case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP:
    case WM_MOUSEMOVE: case WM_SETCURSOR:
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN: case WM_RBUTTONUP:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP:
      return true;
    default:
      return false;
  }
}

bool Answers(HWND hWnd) {
  std::lock_guard lock(g_mutex);
  return g_answering.count(hWnd) != 0;
}

// A paint or a timer already held for the window is not held twice.
bool HeldAlready(const PostedMessage& m) {
  if (m.message != WM_PAINT && m.source != Source::Timer) return false;
  return std::any_of(g_held.begin(), g_held.end(), [&](const std::unique_ptr<QEvent>& e) {
    if (e->type() != kPostedMessage) return false;
    const auto& held = static_cast<const PostedMessage&>(*e);
    return held.hWnd == m.hWnd && held.message == m.message && held.source == m.source &&
           (m.source != Source::Timer || held.wParam == m.wParam);
  });
}

// On Wayland a drawing window's held paint is Qt's to repeat: in a paint event of Qt's own the
// window's WM_PAINT draws into its canvas and Qt's buffer gets it (one sent from the pump
// would only ask Qt for that paint). True when Qt was asked.
bool DrawingWindowRepaints(const QEvent& e) {
  if (!OnWayland() || e.type() != kPostedMessage) return false;
  const auto& m = static_cast<const PostedMessage&>(e);
  if (m.message != WM_PAINT || m.source != Source::Sent) return false;
  CWnd* wnd = Lookup(m.hWnd);
  auto* drawing = wnd ? dynamic_cast<DrawingWidget*>(wnd->GetWidget()) : nullptr;
  if (!drawing) return false;
  drawing->update();
  return true;
}

// The program is closing: the quit message, or a close of a window that answers, is queued.
bool Closing() {
  std::lock_guard lock(g_mutex);
  if (g_quits > 0) return true;
  return std::any_of(g_closes.begin(), g_closes.end(),
                     [](const auto& close) { return close.second > 0 && g_answering.count(close.first); });
}

// Only on Qt's own thread, and only while some window answers: a dialog, its preview or a
// host's window alone wait as the program's call does.
bool CanAnswer() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return false;
  std::lock_guard lock(g_mutex);
  return !g_answering.empty();
}

// A wait inside a message that a wait let through holds again, for its own length.
void Begin() {
  ++g_holdDepth;
  g_outerLetThrough.push_back(std::exchange(g_letThrough, 0));
}

void AnswerOnce() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// What was held goes back into the pump, in its order, once the outermost wait is over; the
// program's call returns before any of it runs.
void End() {
  if (g_holdDepth > 1) {
    --g_holdDepth;
    g_letThrough = g_outerLetThrough.back();
    g_outerLetThrough.pop_back();
    return;
  }
  // Messages posted meanwhile and not yet taken join the held ones, behind them.
  QObject* pump = Pump();
  QCoreApplication::sendPostedEvents(pump, 0);
  g_holdDepth = 0;
  g_letThrough = g_outerLetThrough.back();
  g_outerLetThrough.pop_back();
  for (std::unique_ptr<QEvent>& e : std::exchange(g_held, {})) {
    if (DrawingWindowRepaints(*e)) continue;
    QCoreApplication::postEvent(pump, e.release());
  }
}

const AnsweringUi kAnsweringUi{&CanAnswer, &Closing, &Begin, &AnswerOnce, &End};

}  // namespace

bool Holding() { return g_holdDepth > 0 && g_letThrough == 0; }

bool Admit(const PostedMessage& m) {
  if (!Holding()) return true;
  if (m.source == Source::Sent && IsInput(m.message) && Answers(m.hWnd)) return true;
  if (!HeldAlready(m)) g_held.push_back(std::make_unique<PostedMessage>(m.hWnd, m.message, m.wParam, m.lParam, m.source));
  return false;
}

bool AdmitQuit(int code) {
  if (!Holding()) return true;
  g_held.push_back(std::make_unique<QuitMessage>(code));
  return false;
}

LetThrough::LetThrough() { ++g_letThrough; }
LetThrough::~LetThrough() { --g_letThrough; }

LRESULT SendFromQt(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND hWnd = wnd->m_hWnd;
  if (!hWnd || !Admit(PostedMessage(hWnd, message, wParam, lParam, Source::Sent))) return 0;
  LetThrough running;
  // The pointer over a window asks for its shape: SetCursor sets it on this window.
  if (message == WM_SETCURSOR) SetCursorTarget(wnd->GetWidget());
  const LRESULT result = AfxCallWndProc(wnd, hWnd, message, wParam, lParam);
  if (message == WM_SETCURSOR) SetCursorTarget(nullptr);
  return result;
}

void CountClose(HWND hWnd, int delta) {
  std::lock_guard lock(g_mutex);
  if ((g_closes[hWnd] += delta) <= 0) g_closes.erase(hWnd);
}

void CountQuit(int delta) {
  std::lock_guard lock(g_mutex);
  g_quits += delta;
}

void SetAnswering(HWND hWnd, bool answering) {
  std::lock_guard lock(g_mutex);
  if (answering)
    g_answering.insert(hWnd);
  else
    g_answering.erase(hWnd);
}

void InstallWaitGate() { SetAnsweringUi(&kAnsweringUi); }

}  // namespace uihost

void AnswerInputDuringWaits(HWND hWnd) {
  if (uihost::IsOurs(hWnd)) uihost::SetAnswering(hWnd, true);
}
