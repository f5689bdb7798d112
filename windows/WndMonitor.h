// The saver's window on a monitor other than the primary: full screen on its monitor, it plays
// the movie list without sound from a place in the play order of its own (or stays black),
// ends the saver at the first sign of the user as the primary's window does, and never stores
// the resume point.
#pragma once

#include <memory>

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
  // Every message runs with this window's own cursors in the application object, so the
  // sequencer plays this window's movies without touching the primary's.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;

  DECLARE_MESSAGE_MAP()
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnPaint();

 private:
  // The members of the application object that the sequencer moves on, as this window has them.
  struct Cursors {
    UINT nPlayIndex = 0;
    UINT nMethodIndex = 0;
    CString strCurrentFileName;
    LONGLONG llPos = 0;
    BOOL bContinue = FALSE;  // never resumed
    BOOL bMute = TRUE;       // never heard
  };
  static Cursors TakeCursors();
  static void PutCursors(const Cursors& cursors);

  bool m_bBlack;
  Cursors m_cursors;
  // Cleared when the object goes, maybe from inside one of its own messages.
  std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
