// Every monitor covered, and kept covered as monitors come, go and change.
#include "windows/MonitorCover.h"

#include <algorithm>

#include "app/OrvaneMovieScreenSaverApp.h"
#include "windows/WndDraw.h"
#include "windows/WndMonitor.h"

BEGIN_MESSAGE_MAP(CMonitorCover, CWnd)
  ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {

struct Monitor {
  HMONITOR hMonitor;
  CRect rc;
  bool bPrimary;
};

BOOL CollectMonitor(HMONITOR hMonitor, HDC, LPRECT, LPARAM dwData) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (GetMonitorInfoW(hMonitor, &mi)) {
    reinterpret_cast<std::vector<Monitor>*>(dwData)->push_back(
        {hMonitor, CRect(mi.rcMonitor), (mi.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  return TRUE;
}

void Follow(CWnd* pWnd, const CRect& rc) {
  CRect now;
  pWnd->GetWindowRect(&now);
  if (now != rc) pWnd->MoveWindow(&rc);
}

}  // namespace

CMonitorCover::CMonitorCover(HWND hPrimary, int nOthers) : m_hPrimary(hPrimary), m_nOthers(nOthers) {}

CMonitorCover::~CMonitorCover() {
  ShowPrimaryOn({});
  for (HWND h : m_others) {
    if (CWnd* pWnd = CWnd::FromHandlePermanent(h)) pWnd->DestroyWindow();
  }
}

BOOL CMonitorCover::Create() {
  if (!CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr)) return FALSE;
  Cover();
  return TRUE;
}

void CMonitorCover::Cover() {
  std::vector<Monitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
  // A monitor showing the same area as one before it (a mirror) is covered already.
  std::vector<Monitor> covered;
  std::stable_partition(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.bPrimary; });
  for (const Monitor& m : monitors) {
    const bool same = std::any_of(covered.begin(), covered.end(), [&](const Monitor& c) { return c.rc == m.rc; });
    if (!same) covered.push_back(m);
  }

  // The primary's window goes where the primary monitor is.
  CWnd* pPrimary = CWnd::FromHandlePermanent(m_hPrimary);
  if (pPrimary && !covered.empty() && covered.front().bPrimary) Follow(pPrimary, covered.front().rc);

  // A window whose monitor went, or became the primary, goes (no longer shown on first); the
  // others follow theirs.
  std::vector<HWND> kept;
  std::vector<CWnd*> gone;
  for (HWND h : m_others) {
    auto* pWnd = dynamic_cast<CWndMonitor*>(CWnd::FromHandlePermanent(h));
    if (!pWnd) continue;
    auto it = std::find_if(covered.begin(), covered.end(),
                           [&](const Monitor& m) { return !m.bPrimary && m.hMonitor == pWnd->m_hMonitor; });
    if (it == covered.end()) {
      gone.push_back(pWnd);
      continue;
    }
    Follow(pWnd, it->rc);
    kept.push_back(h);
  }
  m_others = kept;
  if (!gone.empty()) ShowPrimaryOn(m_others);
  for (CWnd* pWnd : gone) pWnd->DestroyWindow();

  // A monitor without a window gets one, starting the fewest entries after the primary's movie
  // that no other window started at (a monitor plugged in again starts where it did).
  for (const Monitor& m : covered) {
    if (m.bPrimary) continue;
    std::vector<UINT> offsets;
    bool has = false;
    for (HWND h : m_others) {
      auto* pWnd = dynamic_cast<CWndMonitor*>(CWnd::FromHandlePermanent(h));
      if (!pWnd) continue;
      has = has || pWnd->m_hMonitor == m.hMonitor;
      offsets.push_back(pWnd->m_nOffset);
    }
    if (has) continue;
    UINT nOffset = 1;
    while (std::find(offsets.begin(), offsets.end(), nOffset) != offsets.end()) ++nOffset;
    auto* pWnd = new CWndMonitor(m.hMonitor, nOffset, m_nOthers != OTHERS_OWN);
    if (pWnd->CreateOnMonitor(m.rc)) {
      m_others.push_back(pWnd->GetSafeHwnd());
    } else {
      delete pWnd;
    }
  }
  ShowPrimaryOn(m_others);
}

void CMonitorCover::ShowPrimaryOn(const std::vector<HWND>& windows) {
  if (m_nOthers != OTHERS_SAME) return;
  if (auto* pPrimary = dynamic_cast<CWndDraw*>(CWnd::FromHandlePermanent(m_hPrimary)))
    pPrimary->m_player.SetMirrorWindows(windows);
}

LRESULT CMonitorCover::OnDisplayChange(WPARAM, LPARAM) {
  Cover();
  return 0;
}

// Goes when the program ends, with the other monitors' windows: the primary's window decides.
void CMonitorCover::OnClose() {}
