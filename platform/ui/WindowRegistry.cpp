// The windows of this process by handle.
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "MessagePump.h"
#include "QtWindowHost.h"
#include "WaitGate.h"
#include "WaylandWindows.h"
#include "afxwin.h"
#include "windowsystem.h"

namespace uihost {
namespace {

// Maps each handle to its object for Lookup and Handles. It is a function-local static, so it
// exists on first use whatever the order of static initialisation.
std::unordered_map<HWND, CWnd*>& Windows() {
  static std::unordered_map<HWND, CWnd*> windows;
  return windows;
}
// Ids holds the same handles again but is only touched under this mutex. IsOurs reads it under the
// lock, while the map above is read without one.
std::mutex g_idsMutex;
std::unordered_set<HWND>& Ids() {
  static std::unordered_set<HWND> ids;
  return ids;
}
QWidget* g_cursorTarget = nullptr;

}  // namespace

// Ids gets the handle last, so IsOurs answers true only once the map entry and, on Wayland, the
// surface record are in place.
void Register(HWND hWnd, CWnd* wnd) {
  Pump();
  Windows()[hWnd] = wnd;
  if (OnWayland()) {
    NoteWaylandWindow(IdFromHwnd(hWnd), WaylandWindow{});
    wayland::NoteWindow(wnd->GetWidget());
  }
  std::lock_guard lock(g_idsMutex);
  Ids().insert(hWnd);
}

void Unregister(HWND hWnd) {
  if (OnWayland()) WithdrawWaylandWindow(IdFromHwnd(hWnd));
  KillTimers(hWnd);
  SetAnswering(hWnd, false);
  Windows().erase(hWnd);
  std::lock_guard lock(g_idsMutex);
  Ids().erase(hWnd);
}

CWnd* Lookup(HWND hWnd) {
  auto it = Windows().find(hWnd);
  return it == Windows().end() ? nullptr : it->second;
}

bool IsOurs(HWND hWnd) {
  std::lock_guard lock(g_idsMutex);
  return Ids().count(hWnd) != 0;
}

std::vector<HWND> Handles(bool topLevelOnly) {
  std::vector<HWND> handles;
  for (const auto& [h, wnd] : Windows()) {
    if (!topLevelOnly || (wnd->GetWidget() && wnd->GetWidget()->isWindow())) handles.push_back(h);
  }
  return handles;
}

QWidget* CursorTarget() { return g_cursorTarget; }
void SetCursorTarget(QWidget* widget) { g_cursorTarget = widget; }

}  // namespace uihost
