// Every monitor covered: the primary's saver window on the primary monitor and a saver window
// of its own on every other monitor, following the monitors as they change. A hidden window of
// its own hears of the changes (WM_DISPLAYCHANGE).
#pragma once

#include <vector>

#include "afxwin.h"

class CMonitorCover : public CWnd {
 public:
  // hPrimary: the saver window of the primary monitor. bBlack: the other monitors are covered
  // in black instead of playing.
  CMonitorCover(HWND hPrimary, bool bBlack);
  // The other monitors' windows go with the object.
  ~CMonitorCover() override;

  // Makes the hidden window and covers the monitors.
  BOOL Create();
  // One saver window per monitor, each where its monitor is now.
  void Cover();

 protected:
  DECLARE_MESSAGE_MAP()
  afx_msg LRESULT OnDisplayChange(WPARAM wParam, LPARAM lParam);
  afx_msg void OnClose();

 private:
  HWND m_hPrimary;
  bool m_bBlack;
  std::vector<HWND> m_others;
};
