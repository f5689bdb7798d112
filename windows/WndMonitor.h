// The saver's window on a monitor other than the primary: full screen on its monitor, it plays
// the movie list without sound from a place in the play order of its own (or stays black),
// ends the saver at the first sign of the user as the primary's window does, and never stores
// the resume point.
#pragma once

#include "windows/WndSaver.h"

class CWndMonitor : public CWndSaver {
  DECLARE_DYNAMIC(CWndMonitor)
 public:
  // nOffset: how many entries after the primary's movie this window starts (1 for the first
  // other monitor), in the play order and in the display-method order.
  CWndMonitor(HMONITOR hMonitor, UINT nOffset, bool bBlack);
  ~CWndMonitor() override;

  BOOL CreateOnMonitor(const RECT& rcMonitor);

  HMONITOR m_hMonitor;
  UINT m_nOffset;

 protected:
  void PostNcDestroy() override;

  DECLARE_MESSAGE_MAP()
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);

 private:
  bool m_bBlack;
};
