// The display's power state and the saver's windows, driven through the power seam with the
// real window code and a real movie: held while nobody can see the display, going on when it
// is back, and still ended by a key at once.
#include <memory>
#include <optional>

#include "WindowsTest.h"
#include "displaypower.h"
#include "media_testing.h"
#include "profileapi.h"
#include "winuser.h"
#include "windows/WndSaver.h"

namespace {

class FakePower final : public DisplayPowerSource {
 public:
  explicit FakePower(std::optional<DisplayPower> state) : state_(state) {}
  std::optional<DisplayPower> Query() override { return state_; }

 private:
  std::optional<DisplayPower> state_;
};

// What the display server says from now on.
void SetPower(std::optional<DisplayPower> state) {
  SetDisplayPowerSourceForTesting(std::make_unique<FakePower>(state));
}

OAFilterState StateOf(const CWndDraw& wnd) {
  OAFilterState state = State_Stopped;
  if (wnd.m_player.m_pControl) wnd.m_player.m_pControl->GetState(0, &state);
  return state;
}
LONGLONG PositionOf(const CWndDraw& wnd) {
  LONGLONG pos = -1;
  if (wnd.m_player.m_pSeeking) wnd.m_player.m_pSeeking->GetPositions(&pos, nullptr);
  return pos;
}

class PowerTest : public SaverAppTest {
 protected:
  void SetUp() override { SetMovies({ClipPathW("h264_sound_20s.mp4")}, FALSE); }
  void TearDown() override { SetDisplayPowerSourceForTesting(nullptr); }
};

TEST_F(PowerTest, EveryPowerStateOfTheDisplayPausesOrPlaysTheMovie) {
  // A window made while the display is off starts held.
  SetPower(DisplayPower::Off);
  CWndDraw wnd(0);
  ASSERT_TRUE(wnd.Create(0, WS_POPUP | WS_VISIBLE, CRect(0, 0, 320, 240), nullptr));
  ASSERT_TRUE(wnd.m_player.m_pControl);
  EXPECT_TRUE(PumpUntil([&] { return StateOf(wnd) == State_Paused; })) << "made while off";

  struct Step {
    const char* what;
    bool real;  // the server's own source
    std::optional<DisplayPower> power;
    OAFilterState expected;
  };
  const Step steps[] = {
      {"on", false, DisplayPower::On, State_Running},
      {"standby", false, DisplayPower::Standby, State_Paused},
      {"on again", false, DisplayPower::On, State_Running},
      {"suspend", false, DisplayPower::Suspend, State_Paused},
      {"the source stops knowing: nobody says it is off", false, std::nullopt, State_Running},
      {"off", false, DisplayPower::Off, State_Paused},
      {"off said twice", false, DisplayPower::Off, State_Paused},
      // The test server has no DPMS extension (or its display is on): the movie plays.
      {"the server's own source", true, std::nullopt, State_Running},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.real) {
      SetDisplayPowerSourceForTesting(nullptr);
    } else {
      SetPower(s.power);
    }
    EXPECT_TRUE(PumpUntil([&] { return StateOf(wnd) == s.expected; }));
  }
  wnd.DestroyWindow();
}

TEST_F(PowerTest, WhileOffNothingIsDecodedAndAKeyStillEndsTheSaverStoringTheHeldPosition) {
  SetPower(DisplayPower::On);
  auto* saver = new CWndSaver;  // deletes itself
  ASSERT_TRUE(saver->CreateFullScreen());
  const HWND hWnd = saver->m_hWnd;
  ASSERT_TRUE(PumpUntil([&] { return PositionOf(*saver) > 10'000'000; }, 2000)) << "plays a second";

  SetPower(DisplayPower::Off);
  ASSERT_TRUE(PumpUntil([&] { return StateOf(*saver) == State_Paused; }));
  // The stages' queues were full while it played: once the frame on show is held, nothing
  // more is decoded.
  Pump(300);
  const std::uint64_t decoded = media_testing::GetStageTimes().decodedFrames;
  const LONGLONG held = PositionOf(*saver);
  Pump(1500);
  EXPECT_EQ(media_testing::GetStageTimes().decodedFrames, decoded);
  EXPECT_EQ(PositionOf(*saver), held);

  ::SendMessageW(hWnd, WM_KEYDOWN, 'A', 1);
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(hWnd); }, 50)) << "a key ends it at once";
  wchar_t pos[64] = {};
  GetPrivateProfileStringW(L"Ver1", L"Pos", L"", pos, 64, theApp.m_pszProfileName);
  EXPECT_EQ(std::wstring(pos), std::to_wstring(held));
}

}  // namespace
