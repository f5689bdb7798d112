// What one drawing window's sequencer moves on: the play order with its cursor, the
// display-method order with its cursor, the movie on show and its position, whether a pass
// found nothing playable, and how the window plays (resuming, muted). The primary window's
// (and the settings dialog's preview's) is the application object's own members; a window on
// another monitor keeps one of its own, so no window moves another's cursors or orders.
#pragma once

#include <memory>
#include <vector>

#include "atlstr.h"
#include "wintypes.h"

class CPlaybackState {
 public:
  CPlaybackState(std::vector<int>& playOrder, UINT& nPlayIndex, std::vector<int>& methodOrder, UINT& nMethodIndex,
                 CString& strCurrentFileName, LONGLONG& llPos, bool& bNoPlayableMovie, const BOOL& bContinue,
                 const BOOL& bMute);
  CPlaybackState(const CPlaybackState&) = delete;
  CPlaybackState& operator=(const CPlaybackState&) = delete;
  virtual ~CPlaybackState() = default;

  // The application object's members.
  static std::unique_ptr<CPlaybackState> OfApplication();

  // A new pass over an order whose cursor reached its end (the caller sets the cursor to 0).
  void ReshufflePlayOrder();
  void ReshuffleMethodOrder();

  std::vector<int>& m_playOrder;
  UINT& m_nPlayIndex;
  std::vector<int>& m_methodOrder;
  UINT& m_nMethodIndex;
  CString& m_strCurrentFileName;
  LONGLONG& m_llPos;
  bool& m_bNoPlayableMovie;
  const BOOL& m_bContinue;
  const BOOL& m_bMute;
};

namespace playback_detail {
struct OwnMembers {
  OwnMembers(const std::vector<int>& play, UINT nPlay, const std::vector<int>& method, UINT nMethod)
      : playOrder(play), nPlayIndex(nPlay), methodOrder(method), nMethodIndex(nMethod) {}
  std::vector<int> playOrder;
  UINT nPlayIndex = 0;
  std::vector<int> methodOrder;
  UINT nMethodIndex = 0;
  CString strCurrentFileName;
  LONGLONG llPos = 0;
  bool bNoPlayableMovie = false;
  BOOL bContinue = FALSE;  // never resumes
  BOOL bMute = TRUE;       // never heard
};
}  // namespace playback_detail

// A state of its own: copies of another state's orders, with both cursors nAhead entries
// after that state's; it never resumes and is never heard.
class COwnPlaybackState : private playback_detail::OwnMembers, public CPlaybackState {
 public:
  COwnPlaybackState(const CPlaybackState& from, UINT nAhead);
};
