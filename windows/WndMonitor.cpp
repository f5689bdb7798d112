// The saver's window on a monitor other than the primary.
#include "windows/WndMonitor.h"

#include "app/OrvaneMovieScreenSaverApp.h"

IMPLEMENT_DYNAMIC(CWndMonitor, CWndSaver)

BEGIN_MESSAGE_MAP(CWndMonitor, CWndSaver)
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {
UINT Wrap(std::size_t value, std::size_t size) { return size ? static_cast<UINT>(value % size) : 0; }
}  // namespace

CWndMonitor::CWndMonitor(HMONITOR hMonitor, UINT nOffset, bool bBlack)
    : m_hMonitor(hMonitor), m_nOffset(nOffset), m_bBlack(bBlack) {
  // The primary's movie is one before its cursors.
  const COrvaneMovieScreenSaverApp* app = GetOrvaneApp();
  const std::size_t next = nOffset ? nOffset - 1 : 0;
  m_cursors.nPlayIndex = Wrap(app->m_nPlayIndex + next, app->m_playOrder.size());
  m_cursors.nMethodIndex = Wrap(app->m_nMethodIndex + next, app->m_methodOrder.size());
  // A black window never starts playback.
  m_bStarted = bBlack;
}

CWndMonitor::~CWndMonitor() { *m_pAlive = false; }

BOOL CWndMonitor::CreateOnMonitor(const RECT& rc) {
  LPCWSTR lpszClass = RegisterDrawClass();
  return CWnd::CreateEx(WS_EX_TOPMOST, lpszClass, L"", WS_POPUP | WS_VISIBLE, rc.left, rc.top, rc.right - rc.left,
                        rc.bottom - rc.top, nullptr, nullptr, nullptr);
}

CWndMonitor::Cursors CWndMonitor::TakeCursors() {
  const COrvaneMovieScreenSaverApp* app = GetOrvaneApp();
  return Cursors{app->m_nPlayIndex, app->m_nMethodIndex, app->m_strCurrentFileName,
                 app->m_llPos,      app->m_bContinue,    app->m_bMute};
}

void CWndMonitor::PutCursors(const Cursors& cursors) {
  COrvaneMovieScreenSaverApp* app = GetOrvaneApp();
  app->m_nPlayIndex = cursors.nPlayIndex;
  app->m_nMethodIndex = cursors.nMethodIndex;
  app->m_strCurrentFileName = cursors.strCurrentFileName;
  app->m_llPos = cursors.llPos;
  app->m_bContinue = cursors.bContinue;
  app->m_bMute = cursors.bMute;
}

LRESULT CWndMonitor::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const Cursors primary = TakeCursors();
  PutCursors(m_cursors);
  const std::shared_ptr<bool> alive = m_pAlive;
  const LRESULT result = CWndSaver::WindowProc(message, wParam, lParam);
  if (*alive) m_cursors = TakeCursors();
  PutCursors(primary);
  return result;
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

// Only the primary's window ends the message loop.
void CWndMonitor::OnDestroy() { CWnd::OnDestroy(); }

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
