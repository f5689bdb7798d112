// The saver's window on a monitor other than the primary.
#include "windows/WndMonitor.h"

#include "app/OrvaneMovieScreenSaverApp.h"

IMPLEMENT_DYNAMIC(CWndMonitor, CWndSaver)

BEGIN_MESSAGE_MAP(CWndMonitor, CWndSaver)
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_PAINT()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CWndMonitor::CWndMonitor(HMONITOR hMonitor, UINT nOffset, bool bBlack)
    : m_hMonitor(hMonitor), m_nOffset(nOffset), m_bBlack(bBlack) {
  // Orders of its own, copied from the primary's; the primary's movie is one before its
  // cursors.
  m_pPlayback = std::make_unique<COwnPlaybackState>(*m_pPlayback, nOffset ? nOffset - 1 : 0);
  // A black window never starts playback.
  m_bStarted = bBlack;
}

CWndMonitor::~CWndMonitor() = default;

BOOL CWndMonitor::CreateOnMonitor(const RECT& rc) {
  LPCWSTR lpszClass = RegisterDrawClass();
  return CWnd::CreateEx(WS_EX_TOPMOST, lpszClass, L"", WS_POPUP | WS_VISIBLE, rc.left, rc.top, rc.right - rc.left,
                        rc.bottom - rc.top, nullptr, nullptr, nullptr);
}

// Closing one monitor's window closes the saver: the primary's window stores the resume
// point and ends the program, which takes this window with it.
void CWndMonitor::OnClose() {
  CWnd* pMain = AfxGetApp()->m_pMainWnd;
  if (pMain && pMain != this) {
    pMain->PostMessageW(WM_CLOSE, 0, 0);
  } else {
    Default();
  }
}

// The saver has one pointer: the primary's window judges each report, wherever the pointer
// is, so a move from one monitor's window into another's ends the saver as any move does.
void CWndMonitor::OnMouseMove(UINT nFlags, CPoint point) {
  CWnd* pMain = AfxGetApp()->m_pMainWnd;
  if (!pMain || pMain == this || !pMain->GetSafeHwnd()) {
    CWndSaver::OnMouseMove(nFlags, point);
    return;
  }
  ClientToScreen(&point);
  pMain->ScreenToClient(&point);
  pMain->SendMessage(WM_MOUSEMOVE, nFlags,
                     static_cast<LPARAM>(MAKELONG(static_cast<WORD>(point.x), static_cast<WORD>(point.y))));
}

// Only the primary's window ends the message loop.
void CWndMonitor::OnDestroy() { CWndDraw::OnDestroy(); }

void CWndMonitor::OnPaint() {
  if (!m_bBlack) {
    CWndSaver::OnPaint();
    return;
  }
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  CBrush black(RGB(0, 0, 0));
  dc.FillRect(&rc, &black);
}

// Nothing is stored: the movie closes and the object goes.
void CWndMonitor::PostNcDestroy() {
  m_player.Close();
  delete this;
}
