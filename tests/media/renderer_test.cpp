// The renderer's side of the allocator-presenter protocol, over real clips, with a
// recording allocator-presenter and a memory device.
#include <cstdio>
#include <fstream>

#include "GraphHarness.h"
#include "VideoRenderer.h"
#include "media_testing.h"

namespace {

struct GoodClip {
  const char* file;
  LONG width, height;
  D3DFORMAT format;
  LONG aspectX, aspectY;
  double seconds;
};

class GoodClipTest : public MediaTest, public ::testing::WithParamInterface<GoodClip> {};

// The pictures of the file's first video stream, as ffprobe decodes them.
int PicturesInFile(const std::string& path) {
  const std::string command = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" + path + "'";
  FILE* probe = popen(command.c_str(), "r");
  if (!probe) return -1;
  int count = -1;
  if (std::fscanf(probe, "%d", &count) != 1) count = -1;
  pclose(probe);
  return count;
}

// Open must already negotiate the format and leave the graph in State_Stopped, so the allocation
// checks below run before any Run call.
TEST_P(GoodClipTest, OpensStoppedNegotiatesAndPlaysToCompletion) {
  const GoodClip& clip = GetParam();
  Graph g;
  ASSERT_EQ(g.Open(ClipPathW(clip.file)), S_OK);
  OAFilterState state = -1;
  ASSERT_EQ(g.control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);

  // Exactly one allocation is expected during Open, made on the UI thread; a second one would mean
  // renegotiation before playback.
  const auto allocations = g.recorder->Allocations();
  ASSERT_EQ(allocations.size(), 1u);
  const auto& a = allocations[0];
  EXPECT_TRUE(a.onUiThread);
  EXPECT_EQ(a.info.Format, clip.format);
  EXPECT_EQ(a.info.szNativeSize.cx, clip.width);
  EXPECT_EQ(a.info.szNativeSize.cy, clip.height);
  // The allocated surface is expected to be exactly the native size, which is why the first
  // presentation's source rectangle checked further down covers the clip's whole width and height.
  EXPECT_EQ(a.info.dwWidth, static_cast<DWORD>(clip.width));
  EXPECT_EQ(a.info.dwHeight, static_cast<DWORD>(clip.height));
  EXPECT_EQ(a.info.szAspectRatio.cx, clip.aspectX);
  EXPECT_EQ(a.info.szAspectRatio.cy, clip.aspectY);
  EXPECT_FALSE(a.texture) << "YUV texture surfaces are refused, offscreen surfaces are used";
  // The 100 ms pause gives a streaming thread time to present something if it started early; the
  // recorder must still be empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(g.recorder->Presentations().empty()) << "nothing moves before Run";

  // Counters are cleared right before Run so the frame totals compared below cover only this
  // playback.
  media_testing::ResetStageTimes();
  ASSERT_EQ(g.control->Run(), S_OK);
  ASSERT_TRUE(g.WaitForEvent(EC_COMPLETE, std::chrono::seconds(20)));
  // Every picture once, the first included (it was decoded to learn the format), whether
  // shown or let go late.
  const media_testing::StageTimes times = media_testing::GetStageTimes();
  // PicturesInFile returns -1 on failure, and -1 cast to std::uint64_t is the largest value, so a
  // failed probe makes this comparison fail instead of matching zero frames.
  EXPECT_EQ(times.presentedFrames + times.droppedFrames, static_cast<std::uint64_t>(PicturesInFile(ClipPath(clip.file))));
  // Each decoded picture must end up either presented or dropped, and counted once.
  EXPECT_EQ(times.decodedFrames, times.presentedFrames + times.droppedFrames);
  const auto shown = g.recorder->Presentations();
  ASSERT_FALSE(shown.empty());
  EXPECT_LT(shown.front().start, kSecond / 10);
  // The last end time is turned into seconds; for h264_sound.mp4 the expected 3.0 means it must
  // lie between 2.9 and 3.1.
  EXPECT_NEAR(static_cast<double>(shown.back().end) / kSecond, clip.seconds, 0.1);
  // Start times must strictly increase, so no picture is presented twice or out of order.
  for (std::size_t i = 1; i < shown.size(); ++i) ASSERT_GT(shown[i].start, shown[i - 1].start);
  EXPECT_EQ(shown.front().src.right, clip.width);
  EXPECT_EQ(shown.front().src.bottom, clip.height);
  EXPECT_EQ(g.recorder->starts.load(), 1);

  ASSERT_EQ(g.control->Stop(), S_OK);
  EXPECT_EQ(g.recorder->stops.load(), 1);
  const std::size_t count = g.recorder->Presentations().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The count is taken right after Stop returns, then checked again 100 ms later, so any
  // presentation still in flight after Stop shows up as a difference.
  EXPECT_EQ(g.recorder->Presentations().size(), count) << "a frame was presented after Stop returned";
  // The streamed message is evaluated only when the expectation fails, so front() is only read
  // when Errors() is not empty.
  EXPECT_TRUE(g.recorder->Errors().empty()) << g.recorder->Errors().front();
}

// The expected aspect is not always width over height: 720x480 reduces to 3:2, but h264_sar.mp4 is
// 352x240 and must still report 4:3, so the aspect has to come from the stream rather than the
// pixel size.
INSTANTIATE_TEST_SUITE_P(
    Clips, GoodClipTest,
    ::testing::Values(GoodClip{"h264_sound.mp4", 320, 240, D3DFMT_YV12, 4, 3, 3.0},
                      GoodClip{"h264_silent.mp4", 320, 240, D3DFMT_YV12, 4, 3, 2.0},
                      GoodClip{"vp9_sound.webm", 320, 240, D3DFMT_YV12, 4, 3, 2.0},
                      GoodClip{"vp9_silent.webm", 320, 240, D3DFMT_YV12, 4, 3, 2.0},
                      GoodClip{"mpeg4_sound.avi", 320, 240, D3DFMT_YV12, 4, 3, 2.0},
                      GoodClip{"mpeg4_silent.avi", 320, 240, D3DFMT_YV12, 4, 3, 2.0},
                      GoodClip{"h264_720x480.mp4", 720, 480, D3DFMT_YV12, 3, 2, 2.0},
                      GoodClip{"nv12_raw.nut", 160, 120, D3DFMT_NV12, 4, 3, 1.0},
                      GoodClip{"h264_yuv444.mp4", 320, 240, D3DFMT_YV12, 4, 3, 1.0},
                      GoodClip{"h264_sar.mp4", 352, 240, D3DFMT_YV12, 4, 3, 1.0}),
    [](const auto& info) {
      // Test names may contain only letters, digits and underscores, so "h264_sound.mp4" becomes
      // "h264_sound_mp4"; the cast to unsigned char keeps isalnum defined for bytes above 127.
      std::string name = info.param.file;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

class BadInputTest : public MediaTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadInputTest, FailsLeavesNothingRunningAndAGoodClipOpensNext) {
  const std::string name = GetParam();
  // The thread count is read before the failing graph exists; the inner scope destroys that graph
  // before the count is compared again.
  const int threads = ThreadCount();
  {
    Graph g;
    // An empty parameter is passed on as an empty path, not as the clip directory.
    const std::wstring path = name.empty() ? std::wstring() : ClipPathW(name);
    const HRESULT hr = g.Open(path);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_TRUE(g.recorder->Allocations().empty());
  }
  // Every thread started by the failed Open must be gone once its graph is destroyed.
  EXPECT_EQ(ThreadCount(), threads);
  Graph good;
  EXPECT_EQ(good.Open(ClipPathW("h264_silent.mp4")), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputTest, kBadInputs, BadInputName);

// The solid clip's colour, as the renderer wrote it: YUV when the presenter takes YUV, and
// converted to X8R8G8B8 (in a texture surface) when it refuses YUV.
TEST_F(MediaTest, SolidClipPixelsReachTheSurfaceInBothFormats) {
  // The same clip is played twice: once with the recorder taking YUV surfaces, once with it
  // refusing them.
  for (const bool refuseYuv : {false, true}) {
    auto* recorder = new Recorder;
    // refuseYuv is set before the Graph is built, so it already applies to the surface negotiation
    // inside Open.
    recorder->refuseYuv = refuseYuv;
    Graph g(recorder);
    ASSERT_EQ(g.Open(ClipPathW("solid_color.mp4")), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    ASSERT_TRUE(g.WaitForEvent(EC_COMPLETE, std::chrono::seconds(10)));
    const auto allocations = recorder->Allocations();
    const auto shown = recorder->Presentations();
    ASSERT_FALSE(shown.empty());
    // The centre pixel's three channels are Y, U, V in the first pass and R, G, B in the second.
    const auto& p = shown.back().centre;
    if (!refuseYuv) {
      ASSERT_EQ(allocations.size(), 1u);
      EXPECT_EQ(shown.back().format, D3DFMT_YV12);
      EXPECT_NEAR(p.a, 95, 3);  // Y
      EXPECT_NEAR(p.b, 177, 3);  // U
      EXPECT_NEAR(p.c, 100, 3);  // V
      EXPECT_EQ(shown.back().color.matrix, YuvMatrix::Bt601);
      EXPECT_FALSE(shown.back().color.fullRange);
    } else {
      // Refusing YUV must produce two allocations in order: the refused YV12 request, then an
      // X8R8G8B8 texture surface.
      ASSERT_EQ(allocations.size(), 2u);
      EXPECT_EQ(allocations[0].info.Format, D3DFMT_YV12);
      EXPECT_EQ(allocations[1].info.Format, D3DFMT_X8R8G8B8);
      EXPECT_TRUE(allocations[1].texture);
      EXPECT_EQ(shown.back().format, D3DFMT_X8R8G8B8);
      EXPECT_NEAR(p.a, 48, 4);   // R
      EXPECT_NEAR(p.b, 96, 4);   // G
      EXPECT_NEAR(p.c, 192, 4);  // B
    }
    EXPECT_TRUE(recorder->Errors().empty());
  }
}

TEST_F(MediaTest, AllocateSurfaceHelperMakesTexturesOrPlainSurfacesOnTheGivenDevice) {
  CComPtr<IBaseFilter> vmr;
  ASSERT_EQ(CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&vmr)),
            S_OK);
  CComPtr<IVMRSurfaceAllocatorNotify9> notify;
  ASSERT_EQ(vmr.QueryInterface(&notify), S_OK);
  // The fields are, in order: texture flag, 64 by 32, X8R8G8B8, default pool, two buffers, aspect
  // 2:1 and native size 64 by 32.
  VMR9AllocationInfo info{VMR9AllocFlag_TextureSurface, 64, 32, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, 2, {2, 1}, {64, 32}};
  IDirect3DSurface9* surfaces[2] = {};
  DWORD count = 2;
  // Without a device from SetD3DDevice the helper reports a wrong state, before it looks at its
  // arguments.
  EXPECT_EQ(notify->AllocateSurfaceHelper(&info, &count, surfaces), VFW_E_WRONG_STATE) << "no device yet";

  CComPtr<memdev::Device> device;
  device.Attach(new memdev::Device);
  ASSERT_EQ(notify->SetD3DDevice(device, nullptr), S_OK);
  // With a device set, a null info or count pointer gives E_POINTER and a zero count gives
  // E_INVALIDARG.
  EXPECT_EQ(notify->AllocateSurfaceHelper(nullptr, &count, surfaces), E_POINTER);
  EXPECT_EQ(notify->AllocateSurfaceHelper(&info, nullptr, surfaces), E_POINTER);
  DWORD zero = 0;
  EXPECT_EQ(notify->AllocateSurfaceHelper(&info, &zero, surfaces), E_INVALIDARG);

  struct Case {
    DWORD flags;
    D3DFORMAT format;
    HRESULT result;
    bool texture;
  };
  // Only the texture-with-YV12 case fails, and it must leave both surface slots null; offscreen
  // surfaces are accepted in all three formats.
  for (const Case& c : {Case{VMR9AllocFlag_TextureSurface, D3DFMT_X8R8G8B8, S_OK, true},
                        Case{VMR9AllocFlag_TextureSurface, D3DFMT_YV12, D3DERR_NOTAVAILABLE, false},
                        Case{VMR9AllocFlag_OffscreenSurface, D3DFMT_YV12, S_OK, false},
                        Case{VMR9AllocFlag_OffscreenSurface, D3DFMT_NV12, S_OK, false},
                        Case{VMR9AllocFlag_OffscreenSurface, D3DFMT_X8R8G8B8, S_OK, false}}) {
    info.dwFlags = c.flags;
    info.Format = c.format;
    // The count is an in/out argument, so it is reset to 2 before each call.
    count = 2;
    ASSERT_EQ(notify->AllocateSurfaceHelper(&info, &count, surfaces), c.result) << c.flags << " " << c.format;
    // The loop uses references so each slot can be reset to null after Release; the failing case
    // then sees null only if the helper wrote nothing.
    for (IDirect3DSurface9*& s : surfaces) {
      if (FAILED(c.result)) {
        EXPECT_EQ(s, nullptr);
        continue;
      }
      ASSERT_NE(s, nullptr);
      D3DSURFACE_DESC desc;
      s->GetDesc(&desc);
      EXPECT_EQ(desc.Format, c.format);
      EXPECT_EQ(desc.Width, 64u);
      EXPECT_EQ(desc.Height, 32u);
      CComPtr<IDirect3DTexture9> texture;
      // GetContainer finds a texture only for surfaces that belong to one, so its success must
      // match the case's texture flag.
      EXPECT_EQ(SUCCEEDED(s->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&texture))), c.texture);
      s->Release();
      s = nullptr;
    }
  }
}

TEST_F(MediaTest, SeekLandsOnThePositionStoppedAndRunning) {
  Graph g;
  ASSERT_EQ(g.Open(ClipPathW("h264_sound.mp4")), S_OK);  // 30 fps, key frame every second
  const REFERENCE_TIME frame = kSecond / 30;
  // 1.5 s lies half-way between two key frames, so the first picture shown has to be reached by
  // decoding past the key frame at 1 s.
  LONGLONG pos = kSecond + kSecond / 2;  // half-way between key frames
  ASSERT_EQ(g.seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  LONGLONG current = -1, stop = -1;
  ASSERT_EQ(g.seeking->GetPositions(&current, &stop), S_OK);
  // While stopped, the position read back must be exactly the one that was set.
  EXPECT_EQ(current, pos);
  EXPECT_NEAR(static_cast<double>(stop), 3.0 * kSecond, 0.1 * kSecond);

  ASSERT_EQ(g.control->Run(), S_OK);
  ASSERT_EQ(g.seeking->GetPositions(&current, nullptr), S_OK);
  // After Run the position may differ from the seek target by at most one frame, a thirtieth of a
  // second.
  EXPECT_NEAR(static_cast<double>(current), static_cast<double>(pos), static_cast<double>(frame));
  auto shown = g.recorder->Presentations();
  ASSERT_FALSE(shown.empty()) << "Run returns once the first frame is presented";
  // The first presented frame must cover the seek position: it starts at or before it and ends
  // after it.
  EXPECT_LE(shown.front().start, pos);
  EXPECT_GT(shown.front().end, pos);

  pos = 2 * kSecond + kSecond / 3;
  // The size before the second seek is the index of the first frame presented after it.
  const std::size_t before = shown.size();
  // This seek is made while running, and once SetPositions returns the covering frame must already
  // be recorded.
  ASSERT_EQ(g.seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  ASSERT_EQ(g.seeking->GetPositions(&current, nullptr), S_OK);
  EXPECT_NEAR(static_cast<double>(current), static_cast<double>(pos), static_cast<double>(frame));
  shown = g.recorder->Presentations();
  ASSERT_GT(shown.size(), before);
  EXPECT_LE(shown[before].start, pos);
  EXPECT_GT(shown[before].end, pos);
  ASSERT_TRUE(g.WaitForEvent(EC_COMPLETE, std::chrono::seconds(10)));

  // The relative-positioning flag 0x2 is refused with E_INVALIDARG, and a null current position
  // gives E_POINTER.
  EXPECT_EQ(g.seeking->SetPositions(&pos, 0x2 /* relative */, nullptr, AM_SEEKING_NoPositioning), E_INVALIDARG);
  EXPECT_EQ(g.seeking->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_POINTER);
  EXPECT_TRUE(g.recorder->Errors().empty());
}

TEST_F(MediaTest, PauseHoldsThePictureAndTheClock) {
  Graph g;
  ASSERT_EQ(g.Open(ClipPathW("h264_silent.mp4")), S_OK);
  ASSERT_EQ(g.control->Run(), S_OK);
  // 300 ms of playback puts the position past a tenth of a second, which the later check on at
  // relies on.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(g.control->Pause(), S_OK);
  OAFilterState state;
  g.control->GetState(0, &state);
  EXPECT_EQ(state, State_Paused);
  LONGLONG at = 0, later = 0;
  g.seeking->GetPositions(&at, nullptr);
  const std::size_t shown = g.recorder->Presentations().size();
  // During a 300 ms pause neither the position nor the number of presentations may change.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  g.seeking->GetPositions(&later, nullptr);
  EXPECT_EQ(later, at);
  EXPECT_EQ(g.recorder->Presentations().size(), shown);
  EXPECT_GT(at, kSecond / 10);
  ASSERT_EQ(g.control->Run(), S_OK);
  ASSERT_TRUE(g.WaitForEvent(EC_COMPLETE, std::chrono::seconds(10)));
  EXPECT_GT(g.recorder->Presentations().size(), shown);
}

TEST_F(MediaTest, DeviceChangeReallocatesOnTheStreamingThreadAndPlaybackGoesOn) {
  auto* recorder = new Recorder;
  // The device change is requested through the recorder before the graph is opened; the second
  // allocation must then come from a thread other than the UI thread, still in YV12.
  recorder->changeDeviceAtPresent = 10;
  Graph g(recorder);
  ASSERT_EQ(g.Open(ClipPathW("h264_silent.mp4")), S_OK);
  ASSERT_EQ(g.control->Run(), S_OK);
  ASSERT_TRUE(g.WaitForEvent(EC_COMPLETE, std::chrono::seconds(10)));
  const auto allocations = recorder->Allocations();
  ASSERT_EQ(allocations.size(), 2u);
  EXPECT_FALSE(allocations[1].onUiThread);
  EXPECT_EQ(allocations[1].info.Format, D3DFMT_YV12);
  EXPECT_GE(recorder->terminations.load(), 1);
  EXPECT_GT(recorder->Device()->created.load(), 0) << "the new surfaces are on the new device";
  EXPECT_GT(recorder->Presentations().size(), 20u);
  EXPECT_TRUE(recorder->Errors().empty());
}

TEST_F(MediaTest, NotifyWindowGetsOneMessagePerEventAndCompleteComesOnce) {
  Graph g;
  ASSERT_EQ(g.Open(ClipPathW("vp9_silent.webm")), S_OK);
  // 0x1234 is a made-up window handle; IdFromHwnd recovers it from the posted message.
  ASSERT_EQ(g.events->SetNotifyWindow(0x1234, WM_APP + 1, 0), S_OK);
  LONG code;
  LONG_PTR p1, p2;
  // With an empty queue and a zero timeout GetEvent returns E_ABORT.
  EXPECT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  ASSERT_EQ(g.control->Run(), S_OK);
  ASSERT_EQ(g.events->GetEvent(&code, &p1, &p2, 10000), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(g.events->FreeEventParams(code, p1, p2), S_OK);
  // A second wait of 300 ms must find no further event, so EC_COMPLETE arrives only once.
  EXPECT_EQ(g.events->GetEvent(&code, &p1, &p2, 300), E_ABORT);
  // One queued event must mean exactly one posted message with the registered message number and
  // zero parameters.
  const auto posted = TakePostedMessages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(IdFromHwnd(posted[0].window), 0x1234u);
  EXPECT_EQ(posted[0].msg, WM_APP + 1);
  EXPECT_EQ(posted[0].wParam, 0u);
  EXPECT_EQ(posted[0].lParam, 0);
}

// Damage in the middle of the file: the bad pictures are skipped and the movie completes.
TEST_F(MediaTest, DamagedAndCutFilesPlayWhatTheyCanAndComplete) {
  const std::string damaged = ClipPath("tmp_damaged_by_test.mp4");
  {
    std::ifstream in(ClipPath("h264_silent.mp4"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 20000 bytes starting a third of the way into the file are overwritten with a repeating
    // pattern, so the damage always hits the same place.
    for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 20000; ++i) bytes[i] = static_cast<char>(i * 7);
    // The temporary stream is flushed and closed at the end of this statement, before any graph
    // opens the file.
    std::ofstream(damaged, std::ios::binary) << bytes;
  }
  for (const std::string& path : {damaged, ClipPath("truncated_faststart.mp4")}) {
    Graph g;
    // The path is widened one char at a time, which keeps its meaning only for ASCII paths.
    ASSERT_EQ(g.Open(std::wstring(path.begin(), path.end())), S_OK) << path;
    ASSERT_EQ(g.control->Run(), S_OK);
    EXPECT_TRUE(g.WaitForEvent(EC_COMPLETE, std::chrono::seconds(10))) << path;
    EXPECT_GT(g.recorder->Presentations().size(), 10u) << path;
  }
  std::remove(damaged.c_str());
}

TEST_F(MediaTest, DestroyingGraphsMidPlayNeverDeadlocksNorLeaks) {
  const int threads = ThreadCount();
  const char* clips[] = {"h264_sound.mp4", "h264_silent.mp4", "vp9_sound.webm", "mpeg4_sound.avi"};
  // The loop varies the clip (i % 4), runs two iterations in three, seeks to 0.5 s when i % 5 ==
  // 1, and sleeps 0 to 45 ms. For example, i = 1 uses h264_silent.mp4, runs, seeks, and is
  // released after 15 ms.
  for (int i = 0; i < 100; ++i) {
    Graph g;
    ASSERT_EQ(g.Open(ClipPathW(clips[i % 4])), S_OK);
    if (i % 3 != 0) {
      ASSERT_EQ(g.control->Run(), S_OK);
    }
    if (i % 5 == 1) {
      LONGLONG pos = kSecond / 2;
      g.seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds((i % 4) * 15));
    // Released in the player's order, without Stop, while the threads run.
  }
  // After 100 graphs have been released mid-play, no thread may remain.
  EXPECT_EQ(ThreadCount(), threads);
}

}  // namespace
