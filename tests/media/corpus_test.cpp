// The format corpus through the media layer: each clip opens with the upright size and
// aspect, its colour reaches the surfaces, it plays to its end and again after a seek to the
// start; what is not a movie fails.
#include "Corpus.h"
#include "GraphHarness.h"

namespace {

class CorpusTest : public MediaTest, public ::testing::WithParamInterface<CorpusClip> {};

TEST_P(CorpusTest, OpensWithItsSizeAndAspectShowsItsColourAndCompletes) {
  const CorpusClip& clip = GetParam();
  auto* recorder = new Recorder;
  recorder->refuseYuv = true;  // X8R8G8B8 surfaces: the colour is read as R, G, B
  Graph g(recorder);
  const HRESULT hr = g.Open(ClipPathW(clip.file));
  if (!clip.playable) {
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_TRUE(recorder->Allocations().empty());
    return;
  }
  ASSERT_EQ(hr, S_OK);
  const auto allocation = recorder->Allocations().back();
  EXPECT_EQ(allocation.info.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(allocation.info.szNativeSize.cx, clip.width);
  EXPECT_EQ(allocation.info.szNativeSize.cy, clip.height);
  EXPECT_EQ(allocation.info.szAspectRatio.cx, clip.aspectX);
  EXPECT_EQ(allocation.info.szAspectRatio.cy, clip.aspectY);
  ASSERT_EQ(g.control->Run(), S_OK);
  EXPECT_TRUE(g.WaitForEvent(EC_COMPLETE, std::chrono::seconds(10)));
  const auto shown = recorder->Presentations();
  ASSERT_FALSE(shown.empty());
  for (const auto& p : {shown.front(), shown.back()}) {
    EXPECT_EQ(p.src.right, clip.width);
    EXPECT_EQ(p.src.bottom, clip.height);
    EXPECT_NEAR(p.centre.a, 48, 10);   // R
    EXPECT_NEAR(p.centre.b, 96, 10);   // G
    EXPECT_NEAR(p.centre.c, 192, 10);  // B
  }

  // Back to the start by a seek (a demuxer that seeks by decoding time must not skip the
  // first key frame), and the clip plays again from its first picture.
  LONGLONG start = 0;
  ASSERT_EQ(g.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  ASSERT_EQ(g.control->Run(), S_OK);
  EXPECT_TRUE(g.WaitForEvent(EC_COMPLETE, std::chrono::seconds(10)));
  const auto again = recorder->Presentations();
  ASSERT_GT(again.size(), shown.size()) << "nothing shown after the seek to the start";
  EXPECT_LT(again[shown.size()].start, kSecond / 10);
  EXPECT_TRUE(recorder->Errors().empty()) << recorder->Errors().front();
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, ::testing::ValuesIn(kCorpus), CorpusName);

}  // namespace
