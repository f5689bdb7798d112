// The playback sequencer of the saver's windows, in-process under the test's X server with the
// real plug-ins and real movies: the primary's window and a window of another monitor, each on
// its own play order.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "WindowsTest.h"
#include "winbase.h"
#include "windows/WndMonitor.h"

namespace fs = std::filesystem;

namespace {

// Every look at the clock is a skipping slice later: a pass over entries that cannot be opened
// stops after each of them, to go on at the window's timer, as on a slow disk.
DWORD g_fakeTick = 0;
DWORD SlowTicks() { return g_fakeTick += 60; }

class SequencerTest : public SaverAppTest {
 protected:
  void TearDown() override { SetTickSourceForTesting(nullptr); }

  // A list of playable movies (links to one small clip, each under a name of its own) with
  // missing files spread evenly between them; returns the playable ones.
  static std::vector<std::wstring> MakeList(int playable, int missing) {
    std::vector<std::wstring> paths, playableNames;
    const int total = playable + missing;
    for (int i = 0; i < total; ++i) {
      const fs::path path = folder_ / ("movie" + std::to_string(i) + ".mp4");
      fs::remove(path);
      if (i % (total / playable) == 0 && static_cast<int>(playableNames.size()) < playable) {
        fs::create_symlink(ClipPath("h264_silent.mp4"), path);
        playableNames.push_back(path.wstring());
      }
      paths.push_back(path.wstring());
    }
    SetMovies(paths, TRUE);
    return playableNames;
  }
};

// A window that plays nothing by itself: the test moves its sequencer.
void CreateQuiet(CWndDraw& wnd) {
  wnd.m_bStarted = true;
  ASSERT_TRUE(wnd.Create(0, WS_POPUP, CRect(0, 0, 64, 48), nullptr));
}

// Opens the window's next movie, going on after each pause of a skipping pass as the window's
// timer would; between those turns the other window plays on (its next movie). Returns the
// movie opened, empty when none.
std::wstring NextMovie(CWndDraw& wnd, CWndDraw* other, std::size_t bound) {
  for (std::size_t turn = 0; turn < bound; ++turn) {
    if (wnd.PlayNext()) return wnd.Playback().m_strCurrentFileName.str();
    if (wnd.Playback().m_bNoPlayableMovie) return {};
    if (other) NextMovie(*other, nullptr, bound);
  }
  return {};
}

TEST_F(SequencerTest, EveryPassOfThePrimaryPlaysEachPlayableMovieOnceWhateverTheOtherMonitorDoes) {
  struct Case {
    const char* what;
    int playable;
    int missing;
    bool slowSkipping;  // passes over missing entries give the loop turns
  };
  const Case cases[] = {
      {"every entry playable", 5, 0, false},
      {"one playable among many missing", 1, 60, false},
      {"one playable among many missing, skipping in turns", 1, 60, true},
      {"a few playable among missing, skipping in turns", 3, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::wstring> playable = MakeList(c.playable, c.missing);
    SetTickSourceForTesting(c.slowSkipping ? &SlowTicks : nullptr);

    CWndDraw primary(0);
    CreateQuiet(primary);
    auto* monitor = new CWndMonitor(nullptr, 1, false);
    CreateQuiet(*monitor);

    const std::size_t bound = 4 * theApp.m_movies.size() + 4;
    for (int pass = 0; pass < 3; ++pass) {
      std::vector<std::wstring> played;
      for (int i = 0; i < c.playable; ++i) {
        // The other monitor goes through its whole order (and wraps) before each movie of the
        // primary.
        for (int j = 0; j <= c.playable; ++j) NextMovie(*monitor, nullptr, bound);
        played.push_back(NextMovie(primary, monitor, bound));
        ASSERT_FALSE(played.back().empty()) << "pass " << pass << ", movie " << i;
      }
      std::sort(played.begin(), played.end());
      std::vector<std::wstring> expected = playable;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(played, expected) << "pass " << pass;
    }
    EXPECT_FALSE(theApp.m_bNoPlayableMovie);

    monitor->DestroyWindow();  // deletes itself
    primary.DestroyWindow();
  }
}

}  // namespace
