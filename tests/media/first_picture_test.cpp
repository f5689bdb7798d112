// The first picture is decoded once, to learn the movie's format, and playback goes on from
// there: the sound read before it must reach the stream whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Clips.h"
#include "FfmpegSource.h"
#include "VideoDecoder.h"

namespace {

std::vector<int64_t> RemainingAudio(FfmpegSource& source) {
  std::vector<int64_t> pts;
  PacketPtr packet(av_packet_alloc());
  while (source.ReadPacket(packet.get()) >= 0) {
    if (packet->stream_index == source.AudioStream()->index) pts.push_back(packet->pts);
    av_packet_unref(packet.get());
  }
  return pts;
}

TEST(FirstPicture, SoundReadBeforeItIsKeptWholeOrNotAtAll) {
  int clipsWithSoundFirst = 0;
  for (const char* clip : {"h264_sound.mp4", "vp9_sound.webm", "mpeg4_sound.avi"}) {
    SCOPED_TRACE(clip);
    FfmpegSource plain;
    ASSERT_EQ(plain.Open(ClipPath(clip)), S_OK);
    ASSERT_NE(plain.AudioStream(), nullptr);
    const std::vector<int64_t> all = RemainingAudio(plain);

    FfmpegSource source;
    ASSERT_EQ(source.Open(ClipPath(clip)), S_OK);
    VideoDecoder decoder;
    ASSERT_EQ(decoder.Open(&source), S_OK);
    const AVFrame* first = nullptr;
    std::vector<PacketPtr> kept;
    bool whole = false;
    ASSERT_EQ(decoder.DecodeFirst(&source, &first, &kept, 128, &whole), S_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(whole);
    std::vector<int64_t> seen;
    for (const PacketPtr& p : kept) seen.push_back(p->pts);
    for (int64_t pts : RemainingAudio(source)) seen.push_back(pts);
    EXPECT_EQ(seen, all) << "sound packets lost or repeated around the first picture";
    if (kept.empty()) continue;
    ++clipsWithSoundFirst;

    // Less room than that sound: nothing is kept, and the caller hears so.
    FfmpegSource again;
    ASSERT_EQ(again.Open(ClipPath(clip)), S_OK);
    VideoDecoder second;
    ASSERT_EQ(second.Open(&again), S_OK);
    std::vector<PacketPtr> partial;
    ASSERT_EQ(second.DecodeFirst(&again, &first, &partial, kept.size() - 1, &whole), S_OK);
    EXPECT_FALSE(whole);
    EXPECT_TRUE(partial.empty());
  }
  EXPECT_GT(clipsWithSoundFirst, 0) << "no clip has sound before its first picture: nothing was tested";
}

}  // namespace
