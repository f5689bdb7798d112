// Pictures turned upright by their display matrix: the writer's mapping on tiny pictures, and
// rotated clips through the renderer with a recording allocator-presenter.
#include <array>
#include <cstring>
#include <string>

#include "FrameWriter.h"
#include "GraphHarness.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// A display matrix from its rotation and scale part (a, b, c, d), in whole units.
std::array<std::int32_t, 9> Matrix(int a, int b, int c, int d) {
  // Entries are 16.16 fixed point except the last, which is 2.30, as in libavutil's display
  // matrix. Matrix(0, 1, -1, 0) gives {0, 65536, 0, -65536, 0, 0, 0, 0, 1 << 30}.
  return {a << 16, b << 16, 0, c << 16, d << 16, 0, 0, 0, 1 << 30};
}

// One matrix and what it must make of the 4 x 2 SmallPicture.
struct TurnCase {
  const char* name;
  std::array<std::int32_t, 9> matrix;
  int width, height;               // of the upright picture
  std::vector<int> luma;           // upright, row by row
  std::vector<int> u;              // the upright U plane, row by row
};

// A 4 x 2 yuv420p picture: luma 1 2 3 4 / 5 6 7 8, U 100 101, V 200 201.
FramePtr SmallPicture(AVPixelFormat format) {
  FramePtr frame(av_frame_alloc());
  frame->width = 4;
  frame->height = 2;
  frame->format = format;
  // Alignment 0 lets libavutil choose, so linesize may exceed the width and indexing goes through
  // it.
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) frame->data[0][y * frame->linesize[0] + x] = static_cast<std::uint8_t>(1 + x + 4 * y);
  if (format == AV_PIX_FMT_NV12) {
    // NV12 keeps U and V interleaved in one plane: one pair per 2 x 2 block, two pairs for 4 x 2.
    const std::uint8_t uv[] = {100, 200, 101, 201};
    std::copy(std::begin(uv), std::end(uv), frame->data[1]);
  } else {
    frame->data[1][0] = 100;
    frame->data[1][1] = 101;
    frame->data[2][0] = 200;
    frame->data[2][1] = 201;
  }
  return frame;
}

TEST(FrameWriterTest, TurnsAndMirrorsPlanesByTheDisplayMatrix) {
  // For quarter counterclockwise the upright picture is 2 wide and 4 high. Its top row is source
  // column 3 read downward (4, 8), and its bottom row is column 0 (1, 5). Its top chroma block
  // comes from the right source block, U 101. Half turn scaled expects the same output as half
  // turn, so the scale of the matrix must not matter.
  const TurnCase cases[] = {
      {"upright", Matrix(1, 0, 0, 1), 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {100, 101}},
      {"no matrix content", {}, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {100, 101}},
      {"mirrored", Matrix(-1, 0, 0, 1), 4, 2, {4, 3, 2, 1, 8, 7, 6, 5}, {101, 100}},
      {"upside down mirrored", Matrix(1, 0, 0, -1), 4, 2, {5, 6, 7, 8, 1, 2, 3, 4}, {100, 101}},
      {"half turn", Matrix(-1, 0, 0, -1), 4, 2, {8, 7, 6, 5, 4, 3, 2, 1}, {101, 100}},
      {"half turn scaled", Matrix(-2, 0, 0, -2), 4, 2, {8, 7, 6, 5, 4, 3, 2, 1}, {101, 100}},
      {"quarter counterclockwise", Matrix(0, -1, 1, 0), 2, 4, {4, 8, 3, 7, 2, 6, 1, 5}, {101, 100}},
      {"quarter clockwise", Matrix(0, 1, -1, 0), 2, 4, {5, 1, 6, 2, 7, 3, 8, 4}, {100, 101}},
      {"transposed", Matrix(0, 1, 1, 0), 2, 4, {1, 5, 2, 6, 3, 7, 4, 8}, {100, 101}},
      {"anti-transposed", Matrix(0, -1, -1, 0), 2, 4, {8, 4, 7, 3, 6, 2, 5, 1}, {101, 100}},
  };
  // Every case runs from three source formats; YUV444P holds the same picture and goes through
  // conversion first.
  for (const AVPixelFormat source : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV444P}) {
    const FramePtr picture = SmallPicture(source == AV_PIX_FMT_YUV444P ? AV_PIX_FMT_YUV420P : source);
    FramePtr frame;
    if (source == AV_PIX_FMT_YUV444P) {  // the same picture in a format that is converted first
      frame.reset(av_frame_alloc());
      frame->width = 4;
      frame->height = 2;
      frame->format = source;
      ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
          frame->data[0][y * frame->linesize[0] + x] = picture->data[0][y * picture->linesize[0] + x];
          // Both chroma rows copy the 4:2:0 sample at x/2, so brought back to 4:2:0 the chroma
          // matches the small picture.
          frame->data[1][y * frame->linesize[1] + x] = picture->data[1][x / 2];
          frame->data[2][y * frame->linesize[2] + x] = picture->data[2][x / 2];
        }
    } else {
      frame.reset(av_frame_clone(picture.get()));
    }
    for (const TurnCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " from " + av_get_pix_fmt_name(source));
      const Orientation o = OrientationOf(c.matrix.data());
      const SIZE upright = o.Upright(4, 2);
      ASSERT_EQ(upright.cx, c.width);
      ASSERT_EQ(upright.cy, c.height);
      // An NV12 source is written to an NV12 surface; the other two go to YV12.
      const D3DFORMAT format = source == AV_PIX_FMT_NV12 ? D3DFMT_NV12 : D3DFMT_YV12;
      CComPtr<memdev::Surface> surface;
      // Sized to the upright picture; the surface pads its rows, so the writer must follow the
      // locked Pitch.
      surface.Attach(new memdev::Surface(static_cast<UINT>(c.width), static_cast<UINT>(c.height), format, nullptr));
      FrameWriter writer;
      writer.SetFormat(format);
      writer.SetOrientation(o);
      // Timings are required by Write but not checked.
      std::uint64_t convertNs = 0, uploadNs = 0;
      ASSERT_EQ(writer.Write(frame.get(), surface, &convertNs, &uploadNs), S_OK);
      std::vector<int> luma, u;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          luma.push_back(surface->At(x, y).a);
          // One U value per 2 x 2 block, read at its top-left pixel.
          if (x % 2 == 0 && y % 2 == 0) u.push_back(surface->At(x, y).b);
        }
      if (source == AV_PIX_FMT_YUV444P) {
        // swscale's averaging blurs chroma; luma keeps its values within a step.
        for (std::size_t i = 0; i < luma.size(); ++i) EXPECT_NEAR(luma[i], c.luma[i], 1) << i;
      } else {
        EXPECT_EQ(luma, c.luma);
        EXPECT_EQ(u, c.u);
      }
    }
  }
}

// Pictures larger than the blocks the quarter turns go in, with sizes that leave partial
// blocks at the edges: every element of the turned luma plane against where it comes from.
TEST(FrameWriterTest, QuarterTurnsOfLargerPicturesMoveEveryElement) {
  constexpr int kWidth = 37, kHeight = 22;  // upright: 22 x 37
  struct Case {
    const char* name;
    std::array<std::int32_t, 9> matrix;
    // The source element (p, q) shown at upright (x, y).
    int (*p)(int x, int y);
    int (*q)(int x, int y);
  };
  // For quarter counterclockwise, upright (0, 0) comes from source (36, 0) and upright (21, 36)
  // from source (0, 21).
  const Case cases[] = {
      {"quarter counterclockwise", Matrix(0, -1, 1, 0), [](int, int y) { return kWidth - 1 - y; },
       [](int x, int) { return x; }},
      {"quarter clockwise", Matrix(0, 1, -1, 0), [](int, int y) { return y; },
       [](int x, int) { return kHeight - 1 - x; }},
      {"transposed", Matrix(0, 1, 1, 0), [](int, int y) { return y; }, [](int x, int) { return x; }},
      {"anti-transposed", Matrix(0, -1, -1, 0), [](int, int y) { return kWidth - 1 - y; },
       [](int x, int) { return kHeight - 1 - x; }},
  };
  FramePtr frame(av_frame_alloc());
  frame->width = kWidth;
  frame->height = kHeight;
  frame->format = AV_PIX_FMT_YUV420P;
  ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  // Kept below 256 by the modulo, and changing along both axes, so a misplaced read shows for most
  // elements.
  const auto value = [](int p, int q) { return (p * 7 + q * 13) % 251; };
  for (int q = 0; q < kHeight; ++q)
    for (int p = 0; p < kWidth; ++p) frame->data[0][q * frame->linesize[0] + p] = static_cast<std::uint8_t>(value(p, q));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameWriter writer;
    writer.SetFormat(D3DFMT_YV12);
    writer.SetOrientation(OrientationOf(c.matrix.data()));
    CComPtr<memdev::Surface> surface;
    // kHeight wide to match the upright width; the checks cover its first kWidth rows.
    surface.Attach(new memdev::Surface(kHeight, kWidth + 1, D3DFMT_YV12, nullptr));
    std::uint64_t convertNs = 0, uploadNs = 0;
    ASSERT_EQ(writer.Write(frame.get(), surface, &convertNs, &uploadNs), S_OK);
    int wrong = 0;
    // y runs over the upright height (kWidth) and x over the upright width (kHeight).
    for (int y = 0; y < kWidth; ++y)
      for (int x = 0; x < kHeight; ++x)
        if (surface->At(x, y).a != value(c.p(x, y), c.q(x, y)) && wrong++ < 5)
          ADD_FAILURE() << "at " << x << "," << y << ": " << surface->At(x, y).a;
    EXPECT_EQ(wrong, 0);
  }
}

// The quadrants' colours as Y (video range, BT.601) and as R, G, B.
struct Colour {
  int y, r, g, b;
};
constexpr Colour kRed{81, 255, 0, 0}, kLime{145, 0, 255, 0}, kBlue{41, 0, 0, 255}, kWhite{235, 255, 255, 255};

struct RotatedClip {
  const char* file;
  LONG width, height, aspectX, aspectY;
  Colour topLeft, topRight, bottomLeft, bottomRight;
};

// Lets gtest print a parameter as its file name.
void PrintTo(const RotatedClip& clip, std::ostream* os) { *os << clip.file; }

class RotatedClipTest : public MediaTest, public ::testing::WithParamInterface<RotatedClip> {};

TEST_P(RotatedClipTest, PlanesAreUprightWithTheUprightSizeAndAspect) {
  const RotatedClip& clip = GetParam();
  // Each clip plays twice: with YUV surfaces, then with YUV refused so X8R8G8B8 surfaces are
  // written.
  for (const bool refuseYuv : {false, true}) {
    SCOPED_TRACE(refuseYuv ? "X8R8G8B8" : "YV12");
    auto* recorder = new Recorder;
    recorder->refuseYuv = refuseYuv;
    Graph g(recorder);
    ASSERT_EQ(g.Open(ClipPathW(clip.file)), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    ASSERT_TRUE(g.WaitForEvent(EC_COMPLETE, std::chrono::seconds(10)));
    // The latest allocation request.
    const auto allocation = recorder->Allocations().back();
    EXPECT_EQ(allocation.info.szNativeSize.cx, clip.width);
    EXPECT_EQ(allocation.info.szNativeSize.cy, clip.height);
    // The surface size equals the upright size, with no padding added.
    EXPECT_EQ(allocation.info.dwWidth, static_cast<DWORD>(clip.width));
    EXPECT_EQ(allocation.info.dwHeight, static_cast<DWORD>(clip.height));
    EXPECT_EQ(allocation.info.szAspectRatio.cx, clip.aspectX);
    EXPECT_EQ(allocation.info.szAspectRatio.cy, clip.aspectY);
    const auto shown = recorder->Presentations();
    ASSERT_FALSE(shown.empty());
    const auto& last = shown.back();
    EXPECT_EQ(last.src.right, clip.width);
    EXPECT_EQ(last.src.bottom, clip.height);
    EXPECT_EQ(last.aspect.cx, clip.aspectX);
    EXPECT_EQ(last.aspect.cy, clip.aspectY);
    const Colour expected[4] = {clip.topLeft, clip.topRight, clip.bottomLeft, clip.bottomRight};
    for (int i = 0; i < 4; ++i) {
      const auto& p = last.quadrants[i];
      // R, G, B are compared in the X8R8G8B8 run; in the YUV run only Y, which At returns in a.
      if (refuseYuv) {
        EXPECT_NEAR(p.a, expected[i].r, 12) << "quadrant " << i;
        EXPECT_NEAR(p.b, expected[i].g, 12) << "quadrant " << i;
        EXPECT_NEAR(p.c, expected[i].b, 12) << "quadrant " << i;
      } else {
        EXPECT_NEAR(p.a, expected[i].y, 8) << "quadrant " << i;
      }
    }
    EXPECT_TRUE(recorder->Errors().empty()) << recorder->Errors().front();
  }
}

// What the ffmpeg CLI shows for each, turning the picture by the matrix itself.
INSTANTIATE_TEST_SUITE_P(
    Rotations, RotatedClipTest,
    ::testing::Values(RotatedClip{"quadrants.mp4", 320, 240, 4, 3, kRed, kLime, kBlue, kWhite},
                      RotatedClip{"quadrants_rot90.mp4", 240, 320, 3, 4, kLime, kWhite, kRed, kBlue},
                      RotatedClip{"quadrants_rot180.mp4", 320, 240, 4, 3, kWhite, kBlue, kLime, kRed},
                      RotatedClip{"quadrants_rot270.mp4", 240, 320, 3, 4, kBlue, kRed, kWhite, kLime}),
    [](const auto& info) {
      // Test names are the file name up to its first dot, for example quadrants_rot90.
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

}  // namespace

// swscale writes RGB rows in blocks: pictures whose rows end short of a block, upright or
// turned, must land whole in the surface and nothing past its end.
TEST(FrameWriterTest, ConvertedPicturesStayInsideTheSurface) {
  // Each width is written both upright and turned a quarter clockwise.
  for (const int width : {360, 1080, 100, 321})
    for (const auto& matrix : {Matrix(1, 0, 0, 1), Matrix(0, 1, -1, 0)}) {
      // matrix[0] is 1 << 16 when upright and 0 when turned.
      SCOPED_TRACE(std::to_string(width) + (matrix[0] ? " upright" : " turned"));
      FramePtr frame(av_frame_alloc());
      frame->width = width;
      frame->height = 6;
      frame->format = AV_PIX_FMT_YUV420P;
      ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
      const int values[3] = {95, 177, 100};  // RGB (48, 96, 192) in video range
      for (int plane = 0; plane < 3; ++plane)
        std::memset(frame->data[plane], values[plane], static_cast<std::size_t>(frame->linesize[plane]) * (plane ? 3 : 6));
      const Orientation o = OrientationOf(matrix.data());
      const SIZE upright = o.Upright(width, 6);
      CComPtr<memdev::Surface> surface;
      // X8R8G8B8 rows carry 12 bytes of padding, and a tail follows the block; TailUntouched
      // reports any write into that tail.
      surface.Attach(new memdev::Surface(static_cast<UINT>(upright.cx), static_cast<UINT>(upright.cy), D3DFMT_X8R8G8B8,
                                         nullptr));
      FrameWriter writer;
      writer.SetFormat(D3DFMT_X8R8G8B8);
      writer.SetOrientation(o);
      std::uint64_t convertNs = 0, uploadNs = 0;
      ASSERT_EQ(writer.Write(frame.get(), surface, &convertNs, &uploadNs), S_OK);
      EXPECT_TRUE(surface->TailUntouched());
      // Opposite corners show that the first and last rows and columns were written.
      for (const POINT corner : {POINT{0, 0}, POINT{upright.cx - 1, upright.cy - 1}}) {
        const memdev::Surface::Pixel pixel = surface->At(corner.x, corner.y);
        EXPECT_NEAR(pixel.a, 48, 4);
        EXPECT_NEAR(pixel.b, 96, 4);
        EXPECT_NEAR(pixel.c, 192, 4);
      }
    }
}
