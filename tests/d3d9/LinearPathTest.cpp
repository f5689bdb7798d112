// Run with LP_PERF=no_shade: llvmpipe then paints every draw that takes its linear path solid
// red. A plane that shows the frame's own colour was drawn by the slow path.
#include <cstdlib>
#include <string_view>

#include "FrameFixture.h"
#include "glwarmup.h"

namespace {

// On a context of the device's own, and on the one made ahead at start-up.
class LinearPathTest : public FrameFixture, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Context, LinearPathTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "MadeAhead" : "Own"; });

TEST_P(LinearPathTest, GridPlanesTakeTheRasterisersLinearPath) {
  const char* perf = std::getenv("LP_PERF");
  if (!perf || std::string_view(perf) != "no_shade") GTEST_SKIP() << "needs LP_PERF=no_shade (ctest sets it)";
  d3d9_testing::ForgetContexts();  // (as in a process of its own)
  if (GetParam()) StartGlWarmUp();
  // Blue frames of 240 x 135 (shown texel for texel) and 1920 x 1080 (shown at an eighth).
  for (const UINT width : {240u, 1920u}) {
    SCOPED_TRACE(width);
    const UINT height = width * 9 / 16;
    OpenScene(1920, 1080, "Split8x8", width, height);
    EXPECT_EQ(d3d9_testing::DevicesOnContextMadeAhead(), GetParam() ? 1u : 0u);
    auto frame = MakeFrame(width, height, [](UINT, UINT) { return BYTE(41); }, 240, 110);
    // The rasteriser settles on its way of drawing after the first frame.
    Capture shot;
    for (int i = 0; i < 3; ++i) shot = ShowFrame(frame);
    // The planes fill the window (16:9 in 240 x 135 cells): every pixel red.
    int notRed = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if (shot.at(x, y) != 0xFF0000u && notRed++ == 0) firstX = x, firstY = y;
    EXPECT_EQ(notRed, 0) << "first at " << firstX << "," << firstY;
    TearDown();
  }
}

}  // namespace
