// The drawing window: plays the movie list, one movie after another, and paints a status
// text on black when no movie is shown.
#pragma once

#include <memory>

#include "afxwin.h"
#include "powersetting.h"
#include "video/KrGraphPlayer.h"
#include "windows/PlaybackState.h"

class CWndDraw : public CWnd {
  DECLARE_DYNAMIC(CWndDraw)
 public:
  explicit CWndDraw(int bAutoDelete);
  ~CWndDraw() override;

  virtual BOOL Create(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd);
  void StartPlayback();
  bool PlayNext();
  bool PlayMovie(UINT nIndex);
  // The position reached by the movie on show: while the entries after it are skipped, the end
  // it reached; 0 when none is on show.
  LONGLONG PositionReached() const;
  // The orders, cursors and movie this window's sequencer moves on.
  const CPlaybackState& Playback() const { return *m_pPlayback; }

  bool m_bStarted;
  CKrGraphPlayer m_player;
  int m_bAutoDelete;

 protected:
  // The application object's members unless a window of another monitor gives its own.
  std::unique_ptr<CPlaybackState> m_pPlayback;

  // The one window class of every drawing window, registered at first use.
  static LPCWSTR RegisterDrawClass();
  void PostNcDestroy() override;
  void SavePlaybackPosition();

  DECLARE_MESSAGE_MAP()
  afx_msg LRESULT OnGraphEvent(WPARAM wParam, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM lParam);

 private:
  // Opens the next movie later: when skipping many entries gives the message loop a turn,
  // and when a movie ended sooner than it stays on show. False when no timer could be set.
  bool PlayNextLater(UINT nDelay);
  // Runs the movie just opened; while nobody can see the display it is held on its first
  // frame instead, and runs when the display comes back.
  void RunMovie();

  bool m_bSkipping = false;          // PlayNext stopped mid-skip and goes on at the timer
  std::size_t m_nSkipAttempts = 0;   // its attempts so far
  DWORD m_dwOpenTick = 0;            // when the movie on show was opened
  LONGLONG m_llEndedPos = 0;         // where the movie on show stopped when its graph went
  bool m_bOpenedAny = false;         // some movie opened in this window
  HPOWERNOTIFY m_hPowerNotify = nullptr;  // hears when the display is powered down and back
  bool m_bDisplayOff = false;        // the display is powered down: the movie holds
};
