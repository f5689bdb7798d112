// The decoder's pictures come from a pool of its own: every plane of every picture must hold
// what was decoded into it, across a change of size mid-stream (the small pictures in 4 KiB
// pages, the large ones in 2 MB ones) and after the pool and the decoder are gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Clips.h"
#include "FfmpegSource.h"
#include "FramePool.h"

namespace {

struct Expected {
  int width, height;
  int y, u, v;  // the picture's one colour
};
constexpr Expected kSizes[] = {{320, 240, 95, 177, 100}, {1920, 1080, 118, 93, 174}};

// Every plane's first, middle and last line, at its first, middle and last sample.
void ExpectColour(const AVFrame* frame, const Expected& e) {
  const int values[3] = {e.y, e.u, e.v};
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane ? (frame->width + 1) / 2 : frame->width;
    const int h = plane ? (frame->height + 1) / 2 : frame->height;
    for (int y : {0, h / 2, h - 1})
      for (int x : {0, w / 2, w - 1}) {
        const int value = frame->data[plane][static_cast<std::ptrdiff_t>(y) * frame->linesize[plane] + x];
        EXPECT_NEAR(value, values[plane], 4) << frame->width << "x" << frame->height << " plane " << plane
                                             << " at " << x << "," << y;
      }
  }
}

TEST(FramePool, PicturesOfBothSizesHoldTheirColourAndOutliveThePool) {
  FfmpegSource source;
  ASSERT_EQ(source.Open(ClipPath("size_change.ts")), S_OK);
  std::vector<FramePtr> kept;  // the last picture of each size
  int seen[2] = {};
  {
    FramePool pool;
    AVCodecContext* codec = avcodec_alloc_context3(source.VideoCodec());
    ASSERT_NE(codec, nullptr);
    ASSERT_GE(avcodec_parameters_to_context(codec, source.VideoStream()->codecpar), 0);
    codec->thread_count = 3;
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    pool.Attach(codec);
    ASSERT_EQ(avcodec_open2(codec, source.VideoCodec(), nullptr), 0);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    bool draining = false;
    for (;;) {
      const int got = avcodec_receive_frame(codec, frame.get());
      if (got == 0) {
        ASSERT_EQ(frame->format, AV_PIX_FMT_YUV420P);
        const int which = frame->width == kSizes[0].width ? 0 : 1;
        ASSERT_EQ(frame->width, kSizes[which].width);
        ASSERT_EQ(frame->height, kSizes[which].height);
        ExpectColour(frame.get(), kSizes[which]);
        ++seen[which];
        if (kept.size() == static_cast<std::size_t>(which)) kept.emplace_back(av_frame_clone(frame.get()));
        av_frame_unref(frame.get());
        continue;
      }
      if (got == AVERROR_EOF) break;
      ASSERT_EQ(got, AVERROR(EAGAIN));
      ASSERT_FALSE(draining);
      if (source.ReadPacket(packet.get()) < 0) {
        avcodec_send_packet(codec, nullptr);
        draining = true;
        continue;
      }
      if (packet->stream_index == source.VideoStream()->index) avcodec_send_packet(codec, packet.get());
      av_packet_unref(packet.get());
    }
    avcodec_free_context(&codec);
  }
  EXPECT_EQ(seen[0], 10);
  EXPECT_EQ(seen[1], 10);
  ASSERT_EQ(kept.size(), 2u);
  for (int which = 0; which < 2; ++which) ExpectColour(kept[which].get(), kSizes[which]);
}

}  // namespace
