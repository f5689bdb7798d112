// The CPU's YUV to RGB conversion of a large frame, half of it on the kept helper thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "YuvToRgb.h"

namespace {

// Rows whose luma repeats every 180 rows: a row of the lower half (the helper's) comes
// out as the row of the upper half with the same luma. Three frames through one converter,
// each with other levels: every one is converted whole, none left half from the last.
TEST(YuvToRgb, LargeFrameIsConvertedWholeFrameAfterFrame) {
  constexpr unsigned kWidth = 1280, kHeight = 720, kPitch = 1280;
  YuvToRgb converter;
  const d3d9_formats::YuvConversion conversion =
      d3d9_formats::MakeYuvConversion(YuvColorInfo{YuvMatrix::Bt709, false}, kHeight);
  for (unsigned offset : {16u, 60u, 100u}) {
    SCOPED_TRACE(offset);
    std::vector<std::uint8_t> block(kPitch * kHeight * 3 / 2, 128);
    for (unsigned y = 0; y < kHeight; ++y)
      for (unsigned x = 0; x < kWidth; ++x) block[y * kPitch + x] = static_cast<std::uint8_t>(offset + y % 180 / 2);
    std::vector<std::uint32_t> out(kWidth * kHeight, 0x12345678u);
    converter.Convert(D3DFMT_YV12, block.data(), kPitch, kWidth, kHeight, conversion, out.data());
    int wrong = 0;
    for (unsigned y = 0; y < kHeight; ++y)
      for (unsigned x = 0; x < kWidth; ++x) {
        const std::uint32_t p = out[y * kWidth + x];
        const std::uint32_t same = out[(y % 180) * kWidth + x];
        if (p >> 24 != 0xFF || p != same) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    // (darker rows stay darker)
    EXPECT_LT(out[0] & 0xFF, out[179 * kWidth] & 0xFF);
  }
}

}  // namespace
