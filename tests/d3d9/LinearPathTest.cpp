// Run with LP_PERF=no_shade: llvmpipe then paints every draw that takes its linear path solid
// red. A plane that shows the frame's own colour was drawn by the slow path.
#include <cstdlib>
#include <cstdint>
#include <string>
#include <string_view>

#include "FrameFixture.h"
#include "glwarmup.h"

namespace {

// On a context of the device's own, and on the one made ahead at start-up.
class LinearPathTest : public FrameFixture, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Context, LinearPathTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "MadeAhead" : "Own"; });

// Every draw of the planes, from a device's first frame on, whatever the grid, the window's
// size (the settings dialog's preview and planes of 64 x 36 among them) and the frame's size
// (shown texel for texel, or at a third or an eighth of it).
TEST_P(LinearPathTest, GridPlanesTakeTheRasterisersLinearPath) {
  const char* perf = std::getenv("LP_PERF");
  if (!perf || std::string_view(perf) != "no_shade") GTEST_SKIP() << "needs LP_PERF=no_shade (ctest sets it)";
  struct Case {
    const char* plugin;
    int windowWidth, windowHeight;
    UINT width, height;
  };
  for (const Case& c : {Case{"Split8x8", 1920, 1080, 240, 135}, Case{"Split8x8", 1920, 1080, 1920, 1080},
                        Case{"Split3x3", 1920, 1080, 1920, 1080}, Case{"Split3x3", 176, 123, 1920, 1080},
                        Case{"Split8x8", 176, 123, 1280, 720}, Case{"Split3x3", 192, 108, 640, 360},
                        Case{"Split8x8", 512, 288, 1920, 1080}}) {
    SCOPED_TRACE(std::string(c.plugin) + " in " + std::to_string(c.windowWidth) + " x " +
                 std::to_string(c.windowHeight) + ", frame " + std::to_string(c.width));
    d3d9_testing::ForgetContexts();  // (as in a process of its own)
    if (GetParam()) StartGlWarmUp();
    OpenScene(c.windowWidth, c.windowHeight, c.plugin, c.width, c.height);
    EXPECT_EQ(d3d9_testing::DevicesOnContextMadeAhead(), GetParam() ? 1u : 0u);
    // Blue frames.
    auto frame = MakeFrame(c.width, c.height, [](UINT, UINT) { return BYTE(41); }, 240, 110);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      const Capture shot = ShowFrame(frame);
      // Every pixel red, but where the grid leaves the cleared background.
      int slow = 0, red = 0, firstX = -1, firstY = -1;
      for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
          const std::uint32_t p = shot.at(x, y) & 0xFFFFFFu;
          red += p == 0xFF0000u;
          if (p != 0xFF0000u && p != 0 && slow++ == 0) firstX = x, firstY = y;
        }
      EXPECT_EQ(slow, 0) << "first at " << firstX << "," << firstY;
      EXPECT_GT(red, shot.width * shot.height / 2);
    }
    TearDown();
  }
}

}  // namespace
