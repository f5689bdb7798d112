// Sound reaching the PulseAudio null sink. Runs alone: any other movie playing at the same
// time would be heard on the same sink.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "GraphHarness.h"

namespace {

// Peak sample of what the null sink plays during the next 2.5 s (SIGINT lets parec flush).
int PeakOnNullSink() {
  FILE* rec = popen("timeout -s INT 2.5 parec --latency-msec=20 -d ov_null.monitor --format=s16le --channels=1 --rate=8000 --raw 2>/dev/null",
                    "r");
  if (!rec) return -1;
  int peak = 0;
  std::int16_t s[1024];
  std::size_t n;
  while ((n = fread(s, sizeof(std::int16_t), 1024, rec)) > 0)
    for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  pclose(rec);
  return peak;
}

// Lines of `pactl list` output that name this program's client or stream.
int OurPulseObjects(const char* what) {
  const std::string command =
      std::string("pactl list ") + what + " 2>/dev/null | grep -c 'application.name = \"Orvane Movie Screen Saver\"'";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  int n = -1;
  if (fscanf(p, "%d", &n) != 1) n = -1;
  pclose(p);
  return n;
}

// A muted movie decodes no sound: no client and no stream on the server, nothing on the sink.
// Made audible while it plays, its sound starts from there.
TEST_F(MediaTest, SoundPlaysIntoTheSinkUnlessMuted) {
  ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/test (PulseAudio null sink)";
  enum class Volume { Audible, Muted, UnmutedWhilePlaying };
  for (const Volume v : {Volume::Audible, Volume::Muted, Volume::UnmutedWhilePlaying}) {
    SCOPED_TRACE(static_cast<int>(v));
    Graph g;
    ASSERT_EQ(g.Open(ClipPathW("h264_sound.mp4")), S_OK);
    LONG volume = 1;
    ASSERT_EQ(g.audio->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, 0);
    if (v != Volume::Audible) {
      ASSERT_EQ(g.audio->put_Volume(-10000), S_OK);
    }
    ASSERT_EQ(g.control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool heard = v != Volume::Muted;
    if (v == Volume::UnmutedWhilePlaying) {
      EXPECT_EQ(OurPulseObjects("clients"), 0);
      EXPECT_EQ(OurPulseObjects("sink-inputs"), 0);
      ASSERT_EQ(g.audio->put_Volume(0), S_OK);
    }
    auto recording = std::async(std::launch::async, PeakOnNullSink);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the recorder is connected
    EXPECT_EQ(OurPulseObjects("clients"), heard ? 1 : 0);
    EXPECT_EQ(OurPulseObjects("sink-inputs"), heard ? 1 : 0);
    const int peak = recording.get();
    if (heard) {
      EXPECT_GT(peak, 500) << "the tone (amplitude 1/8) did not reach the sink";
    } else {
      EXPECT_LT(peak, 50);
    }
    ASSERT_TRUE(g.WaitForEvent(EC_COMPLETE, std::chrono::seconds(10)));
  }
}

}  // namespace
