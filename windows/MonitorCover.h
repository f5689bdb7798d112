// Every monitor covered: the primary's saver window on the primary monitor and a saver window
// of its own on every other monitor, following the monitors as they change. Those windows play
// movies of their own, show the primary's frames (decoded once, drawn by each window's own
// device) or stay black. A hidden window of
// its own hears of the changes (WM_DISPLAYCHANGE).
#pragma once

#include <vector>

#include "afxwin.h"

class CMonitorCover : public CWnd {
 public:
  // hPrimary: the saver window of the primary monitor. nOthers: what the other monitors show
  // (OTHERS_OWN, OTHERS_SAME or OTHERS_BLACK).
  CMonitorCover(HWND hPrimary, int nOthers);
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
  // With OTHERS_SAME: the primary's frames are shown on these windows too.
  void ShowPrimaryOn(const std::vector<HWND>& windows);

  HWND m_hPrimary;
  int m_nOthers;
  std::vector<HWND> m_others;
};
