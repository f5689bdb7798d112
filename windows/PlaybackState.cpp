// The playback state of one drawing window.
#include "windows/PlaybackState.h"

#include "app/OrvaneMovieScreenSaverApp.h"

// Only references are bound, so the object owns nothing: every read and write goes to the members
// it was given, and those must outlive it.
CPlaybackState::CPlaybackState(std::vector<int>& playOrder, UINT& nPlayIndex, std::vector<int>& methodOrder,
                               UINT& nMethodIndex, CString& strCurrentFileName, LONGLONG& llPos,
                               bool& bNoPlayableMovie, const BOOL& bContinue, const BOOL& bMute)
    : m_playOrder(playOrder),
      m_nPlayIndex(nPlayIndex),
      m_methodOrder(methodOrder),
      m_nMethodIndex(nMethodIndex),
      m_strCurrentFileName(strCurrentFileName),
      m_llPos(llPos),
      m_bNoPlayableMovie(bNoPlayableMovie),
      m_bContinue(bContinue),
      m_bMute(bMute) {}

// The primary window's sequencer therefore moves the application object's own orders and cursors
// directly.
std::unique_ptr<CPlaybackState> CPlaybackState::OfApplication() {
  COrvaneMovieScreenSaverApp* app = GetOrvaneApp();
  return std::make_unique<CPlaybackState>(app->m_playOrder, app->m_nPlayIndex, app->m_methodOrder,
                                          app->m_nMethodIndex, app->m_strCurrentFileName, app->m_llPos,
                                          app->m_bNoPlayableMovie, app->m_bContinue, app->m_bMute);
}

// Reshuffles whichever order is bound, the application's or a window's own copy, through the
// application's shuffling code.
void CPlaybackState::ReshufflePlayOrder() { GetOrvaneApp()->ReshufflePlayOrder(m_playOrder); }

void CPlaybackState::ReshuffleMethodOrder() { GetOrvaneApp()->ReshuffleMethodOrder(m_methodOrder); }

namespace {
// An empty order gives cursor 0 rather than dividing by zero; for example, value 6 in an order of
// 5 gives 1.
UINT Wrap(std::size_t value, std::size_t size) { return size ? static_cast<UINT>(value % size) : 0; }
}  // namespace

// OwnMembers is the first base, so its copies exist before CPlaybackState binds to them. Example:
// play cursor 4 with nAhead 2 in an order of 5 gives 1.
COwnPlaybackState::COwnPlaybackState(const CPlaybackState& from, UINT nAhead)
    : OwnMembers(from.m_playOrder, Wrap(std::size_t{from.m_nPlayIndex} + nAhead, from.m_playOrder.size()),
                 from.m_methodOrder, Wrap(std::size_t{from.m_nMethodIndex} + nAhead, from.m_methodOrder.size())),
      CPlaybackState(playOrder, nPlayIndex, methodOrder, nMethodIndex, strCurrentFileName, llPos, bNoPlayableMovie,
                     bContinue, bMute) {}
