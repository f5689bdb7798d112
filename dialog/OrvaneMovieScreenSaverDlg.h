// The settings dialog: movie list, play options, speed, display methods and the preview.
#pragma once

#include "afxcmn.h"
#include "afxdlgs.h"
#include "resources/resource.h"
#include "windows/WndDraw.h"

class COrvaneMovieScreenSaverDlg : public CDialog {
 public:
  explicit COrvaneMovieScreenSaverDlg(CWnd* pParent = nullptr);
  ~COrvaneMovieScreenSaverDlg() override;

  enum { IDD = IDD_SETTINGS };

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

  // Writes the dialog's values back into the app and rebuilds its orders; does nothing when
  // validation fails.
  void CommitSettings();
  void UpdateHorizontalExtent(const CString& text);
  // Each swaps an item with its upper or lower neighbour by moving the neighbour's text; the
  // caller makes sure the neighbour exists.
  void MoveItemUp(int nIndex);
  void MoveItemDown(int nIndex);

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnDropFiles(HDROP hDropInfo);
  afx_msg void OnBnClickedAdd();
  afx_msg void OnBnClickedDelete();
  afx_msg void OnBnClickedUp();
  afx_msg void OnBnClickedDown();
  afx_msg void OnBnClickedRestart();
  afx_msg void OnBnClickedHelp();
  afx_msg void OnBnClickedCheckAll();
  afx_msg void OnBnClickedUncheckAll();
  afx_msg void OnBnClickedDeleteAll();
  DECLARE_MESSAGE_MAP()

  CWndDraw m_wndPreview;
  // The widest text measured so far, in pixels; it only grows.
  int m_nMaxExtent;
  HICON m_hIcon;
  BOOL m_bMute;
  BOOL m_bContinue;
  BOOL m_bShuffle;
  // The index of the checked radio button counted from IDC_OTHERS_OWN, or -1 when none is checked.
  int m_nOtherMonitors;
  CListBox m_lstMovies;
  UINT m_nPixelPerSec;
  // Accepted only from 1 to 999 when saving.
  UINT m_nStartAfterMinutes;
  BOOL m_bStartWithDesktop;
  // Item i is the app's plug-in i, and its checkbox is that plug-in's enabled flag.
  CListCtrl m_lstMethods;

  // Tests drive the dialog through its handlers.
  friend class SettingsDialogDriver;
};
