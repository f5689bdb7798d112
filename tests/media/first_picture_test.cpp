// The first picture is decoded on its own, to learn the movie's format and to be shown at once,
// and playback goes on from there: the sound read before it must reach the stream whole, and
// the pictures after it must come once each, in order.
#include <gtest/gtest.h>

#include <optional>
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

// The starts of the pictures played from the start of the clip: after the first picture
// decoded on its own when fromFirst and the decoder lets playback go on from it (*wentOn),
// else after a seek back, as a resumed movie plays.
std::vector<REFERENCE_TIME> PlayedPictures(const char* clip, bool fromFirst, bool* wentOn) {
  FfmpegSource source;
  VideoDecoder decoder;
  const AVFrame* first = nullptr;
  std::vector<PacketPtr> audio;
  bool whole = false;
  if (source.Open(ClipPath(clip)) != S_OK || decoder.Open(&source) != S_OK ||
      decoder.DecodeFirst(&source, &first, &audio, 128, &whole) != S_OK) {
    ADD_FAILURE() << "cannot decode the first picture";
    return {};
  }
  PacketQueue packets(96);
  FrameQueue frames(4);
  *wentOn = fromFirst && decoder.PushFirst(&frames);
  if (!*wentOn) {
    EXPECT_EQ(source.Seek(0), S_OK);
    decoder.Flush(0);
  }
  source.Start(&packets, nullptr);
  decoder.Start(&packets, &frames);
  std::vector<REFERENCE_TIME> starts;
  for (;;) {
    std::optional<VideoFramePtr> picture = frames.Pop();
    if (!picture || !*picture) break;
    starts.push_back((*picture)->start);
  }
  frames.Close();
  packets.Close();
  source.Stop();
  decoder.Stop();
  return starts;
}

}  // namespace

// Every picture once, in order, whether playback goes on from the first picture's packets or,
// when that picture took more packets than are kept (a file cut inside a group of pictures),
// seeks back to the start.
TEST(FirstPicture, PlaybackFromItGivesEveryPictureOnceInOrder) {
  struct Case {
    const char* clip;
    bool goesOn;
  };
  for (const Case& c : {Case{"h264_bframes.mp4", true}, Case{"h264_cut_bframes.ts", true},
                        Case{"h264_silent.mp4", true}, Case{"vp9_silent.webm", true},
                        Case{"mpeg4_silent.avi", true}, Case{"h264_cut_gop.ts", false}}) {
    SCOPED_TRACE(c.clip);
    bool wentOn = false;
    const std::vector<REFERENCE_TIME> reference = PlayedPictures(c.clip, false, &wentOn);
    ASSERT_GT(reference.size(), 10u);
    for (std::size_t i = 1; i < reference.size(); ++i) ASSERT_GT(reference[i], reference[i - 1]);
    EXPECT_EQ(PlayedPictures(c.clip, true, &wentOn), reference);
    EXPECT_EQ(wentOn, c.goesOn);
  }
}
