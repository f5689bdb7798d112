// The full-screen saver window.
#include "windows/WndSaver.h"

#include "app/OrvaneMovieScreenSaverApp.h"

IMPLEMENT_DYNAMIC(CWndSaver, CWndDraw)

BEGIN_MESSAGE_MAP(CWndSaver, CWndDraw)
  ON_WM_CREATE()
  ON_WM_SYSCOMMAND()
  ON_WM_DESTROY()
  ON_WM_SETCURSOR()
  ON_WM_NCACTIVATE()
  ON_WM_ACTIVATE()
  ON_WM_ACTIVATEAPP()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_MBUTTONDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_KEYDOWN()
  ON_WM_SYSKEYDOWN()
END_MESSAGE_MAP()

CWndSaver::CWndSaver() : CWndDraw(1), m_ptFirstMouse(-1, -1) {}

CWndSaver::~CWndSaver() = default;

// Only the corner comes from the monitor information; the size is always the primary screen's
// width and height from the system metrics.
BOOL CWndSaver::CreateFullScreen() {
  const int cy = GetSystemMetrics(SM_CYSCREEN);
  const int cx = GetSystemMetrics(SM_CXSCREEN);
  // The primary monitor's corner: always (0, 0) on Windows, anywhere on an X server.
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  // If the primary monitor cannot be queried, the window starts at (0, 0).
  if (!GetMonitorInfoW(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &mi)) mi.rcMonitor = RECT{0, 0, cx, cy};
  LPCWSTR lpszClass = RegisterDrawClass();
  return CWnd::CreateEx(WS_EX_TOPMOST, lpszClass, L"", WS_POPUP | WS_VISIBLE, mi.rcMonitor.left, mi.rcMonitor.top, cx,
                        cy, nullptr, nullptr, nullptr);
}

// The saver ends at the first input, even while a movie is being opened.
int CWndSaver::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  AnswerInputDuringWaits(m_hWnd);
  return CWndDraw::OnCreate(lpCreateStruct);
}

// Posting lets the input handler return first; several inputs may post several WM_CLOSE messages
// before the window goes.
void CWndSaver::Close() { PostMessageW(WM_CLOSE, 0, 0); }

void CWndSaver::OnSysCommand(UINT nID, LPARAM lParam) {
  // Dropping SC_SCREENSAVE keeps the system from starting a saver over this one, and dropping
  // SC_CLOSE ignores the system close command.
  if (nID == SC_SCREENSAVE || nID == SC_CLOSE) return;
  CWndDraw::OnSysCommand(nID, lParam);
}

void CWndSaver::OnDestroy() {
  // Ends the message loop, so the program ends with this window.
  PostQuitMessage(0);
  CWndDraw::OnDestroy();
}

BOOL CWndSaver::OnSetCursor(CWnd*, UINT, UINT) {
  // Hides the pointer on every WM_SETCURSOR, whatever the hit-test result.
  SetCursor(nullptr);
  return TRUE;
}

BOOL CWndSaver::OnNcActivate(BOOL bActive) {
  // Returning FALSE refuses the deactivation.
  if (!bActive) return FALSE;
  return CWndDraw::OnNcActivate(bActive);
}

void CWndSaver::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  // Focus going to the saver's window on another monitor stays with the saver.
  const bool toSaver = pWndOther && pWndOther->IsKindOf(RUNTIME_CLASS(CWndSaver));
  // Activation passing to another saver window, or arriving, leaves the saver running.
  if (nState == WA_INACTIVE && !toSaver) Close();
  CWndDraw::OnActivate(nState, pWndOther, bMinimized);
}

void CWndSaver::OnActivateApp(BOOL bActive, DWORD dwThreadID) {
  if (!bActive) Close();
  CWndDraw::OnActivateApp(bActive, dwThreadID);
}

void CWndSaver::OnMouseMove(UINT nFlags, CPoint point) {
  // The first report only records where the pointer is; a later report at another point closes.
  // For example, first (10, 10), then (10, 10) is ignored, and (11, 10) closes.
  if (m_ptFirstMouse == CPoint(-1, -1)) {
    m_ptFirstMouse = point;
  } else if (point != m_ptFirstMouse) {
    Close();
  }
  CWndDraw::OnMouseMove(nFlags, point);
}

void CWndSaver::OnLButtonDown(UINT, CPoint) {
  // Every button and key press closes, then goes on to default processing.
  Close();
  Default();
}
void CWndSaver::OnMButtonDown(UINT, CPoint) {
  Close();
  Default();
}
void CWndSaver::OnRButtonDown(UINT, CPoint) {
  Close();
  Default();
}
void CWndSaver::OnKeyDown(UINT, UINT, UINT) {
  Close();
  Default();
}
void CWndSaver::OnSysKeyDown(UINT, UINT, UINT) {
  Close();
  Default();
}
