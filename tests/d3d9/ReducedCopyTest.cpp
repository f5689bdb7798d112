// Frames shown much smaller than their size are sampled from a reduced, area-filtered copy:
// fine detail averages out instead of aliasing. Frames shown texel for texel stay exact.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FrameFixture.h"

namespace {

class ReducedCopyTest : public FrameFixture {
 protected:
  void TearDown() override {
    d3d9_testing::SetCpuFrameCopies(true);
    FrameFixture::TearDown();
  }
};

// One-pixel checks of black and white (full range).
BYTE Checks(UINT x, UINT y) { return (x + y) % 2 ? 255 : 0; }

// The worst channel's distance from `expected` (0xRRGGBB) over the middles of the 8 x 8 planes
// of a frame of width x height in a 1920 x 1080 window (2 pixels in from each plane's edges).
int WorstInPlanes(const Capture& shot, UINT width, UINT height, std::uint32_t (*expected)(int x, int y)) {
  const int planeWidth = 240, planeHeight = static_cast<int>(height * 240 / width);
  int worst = 0;
  for (int cell = 0; cell < 64; ++cell) {
    const int left = (cell % 8) * 240, top = (cell / 8) * 135 + (135 - planeHeight) / 2;
    for (int y = top + 2; y < top + planeHeight - 2; ++y)
      for (int x = left + 2; x < left + planeWidth - 2; ++x) {
        const std::uint32_t p = shot.at(x, y), want = expected(x - left, y - top);
        worst = std::max({worst, std::abs(Red(p) - Red(want)), std::abs(Green(p) - Green(want)),
                          std::abs(Blue(p) - Blue(want))});
      }
  }
  return worst;
}

TEST_F(ReducedCopyTest, FineDetailAveragesWhereShownSmallAndStaysExactTexelForTexel) {
  struct Case {
    bool cpuCopies;
    UINT width, height;
    BYTE (*luma)(UINT x, UINT y);
    BYTE u, v;
    std::uint32_t (*expected)(int x, int y);
    int tolerance;
  } cases[] = {
      // A quarter-size and smaller: the grey of the checks' average, no moire.
      {true, 1000, 562, Checks, 128, 128, [](int, int) { return 0x808080u; }, 8},
      {true, 1920, 1080, Checks, 128, 128, [](int, int) { return 0x808080u; }, 8},
      // The reduced copy's colours (full-range BT.601: Y 41, U 240, V 110 is 16, 15, 239).
      {true, 1920, 1080, [](UINT, UINT) { return BYTE(41); }, 240, 110, [](int, int) { return 0x100FEFu; }, 3},
      // Texel for texel: the checks themselves, by the CPU and by the GPU.
      {true, 240, 135, Checks, 128, 128, [](int x, int y) { return Checks(x, y) ? 0xFFFFFFu : 0u; }, 2},
      {false, 240, 135, Checks, 128, 128, [](int x, int y) { return Checks(x, y) ? 0xFFFFFFu : 0u; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.cpuCopies ? " cpu" : " gpu"));
    d3d9_testing::SetCpuFrameCopies(c.cpuCopies);
    OpenScene(1920, 1080, "Split8x8", c.width, c.height);
    auto frame = MakeFrame(c.width, c.height, c.luma, c.u, c.v);
    // The first frame too: its copy waits for the draw that tells the size it is shown at.
    for (int i = 0; i < 3; ++i)
      EXPECT_LE(WorstInPlanes(ShowFrame(frame), c.width, c.height, c.expected), c.tolerance) << "frame " << i;
    TearDown();
  }
}

// A first copy made at its first draw still shows the pixels the frame had when it was copied,
// whatever happens to the frame or the device in between.
TEST_F(ReducedCopyTest, AFirstCopyShowsTheFrameAsItWasWhenCopied) {
  struct Case {
    const char* between;  // what happens between the copy and the first draw
  } cases[] = {{"the frame rewritten"}, {"a present"}, {"the frame released"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.between);
    OpenScene(1920, 1080, "Split8x8", 1920, 1080);
    // Y 41, U 240, V 110 (full-range BT.601) is 16, 15, 239.
    CComPtr<IDirect3DSurface9> frame = MakeFrame(1920, 1080, [](UINT, UINT) { return BYTE(41); }, 240, 110);
    CComPtr<IDirect3DSurface9> level;
    ASSERT_EQ(copy_->GetSurfaceLevel(0, &level), S_OK);
    ASSERT_EQ(device_->StretchRect(frame, nullptr, level, nullptr, D3DTEXF_NONE), S_OK);
    const std::string between = c.between;
    if (between == "the frame rewritten") {
      D3DLOCKED_RECT locked{};
      ASSERT_EQ(frame->LockRect(&locked, nullptr, 0), S_OK);
      std::memset(locked.pBits, 235, static_cast<std::size_t>(locked.Pitch) * 1080 * 3 / 2);
      ASSERT_EQ(frame->UnlockRect(), S_OK);
    } else if (between == "a present") {
      ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
    } else {
      frame.Release();
    }
    ASSERT_EQ(scene_->Draw(device_, copy_, frameSize_), S_OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_LE(WorstInPlanes(CaptureWindow(window_->hwnd()), 1920, 1080, [](int, int) { return 0x100FEFu; }), 3);
    level.Release();
    TearDown();
  }
}

}  // namespace
