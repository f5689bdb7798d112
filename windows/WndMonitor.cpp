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

CWndMonitor::CWndMonitor(HMONITOR hMonitor, UINT nOffset, bool bBlack) : m_hMonitor(hMonitor), m_bBlack(bBlack) {
  // The primary's movie is one before its cursors.
  const COrvaneMovieScreenSaverApp* app = GetOrvaneApp();
  const std::size_t next = nOffset ? nOffset - 1 : 0;
  m_nPlayIndex = Wrap(app->m_nPlayIndex + next, app->m_playOrder.size());
  m_nMethodIndex = Wrap(app->m_nMethodIndex + next, app->m_methodOrder.size());
  // A black window never starts playback.
  m_bStarted = bBlack;
}

CWndMonitor::~CWndMonitor() { *m_pAlive = false; }

BOOL CWndMonitor::CreateOnMonitor(const RECT& rc) {
  LPCWSTR lpszClass = RegisterDrawClass();
  return CWnd::CreateEx(WS_EX_TOPMOST, lpszClass, L"", WS_POPUP | WS_VISIBLE, rc.left, rc.top, rc.right - rc.left,
                        rc.bottom - rc.top, nullptr, nullptr, nullptr);
}

LRESULT CWndMonitor::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  COrvaneMovieScreenSaverApp* app = GetOrvaneApp();
  const UINT nPlayIndex = app->m_nPlayIndex, nMethodIndex = app->m_nMethodIndex;
  const BOOL bContinue = app->m_bContinue, bMute = app->m_bMute;
  const LONGLONG llPos = app->m_llPos;
  CString strCurrentFileName = app->m_strCurrentFileName;

  app->m_nPlayIndex = m_nPlayIndex;
  app->m_nMethodIndex = m_nMethodIndex;
  app->m_strCurrentFileName = m_strCurrentFileName;
  app->m_llPos = m_llPos;
  // Never resumed, never heard.
  app->m_bContinue = FALSE;
  app->m_bMute = TRUE;

  const std::shared_ptr<bool> alive = m_pAlive;
  const LRESULT result = CWndSaver::WindowProc(message, wParam, lParam);
  if (*alive) {
    m_nPlayIndex = app->m_nPlayIndex;
    m_nMethodIndex = app->m_nMethodIndex;
    m_strCurrentFileName = app->m_strCurrentFileName;
    m_llPos = app->m_llPos;
  }

  app->m_nPlayIndex = nPlayIndex;
  app->m_nMethodIndex = nMethodIndex;
  app->m_strCurrentFileName = strCurrentFileName;
  app->m_llPos = llPos;
  app->m_bContinue = bContinue;
  app->m_bMute = bMute;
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
