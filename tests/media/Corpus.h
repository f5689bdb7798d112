// The format corpus made by make-clips: one clip per format family, each of the solid colour
// RGB (48, 96, 192) unless it is not a movie, and what must be seen of it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "dshow.h"

struct CorpusClip {
  const char* file;
  bool playable;
  LONG width, height;      // of the upright picture
  LONG aspectX, aspectY;   // display aspect, reduced
};

inline void PrintTo(const CorpusClip& clip, std::ostream* os) { *os << clip.file; }

inline constexpr CorpusClip kCorpus[] = {
    {"corpus_h264_10bit.mp4", true, 320, 240, 4, 3},        // 10-bit 4:2:0, converted
    {"corpus_h264_444.mp4", true, 320, 240, 4, 3},          // 4:4:4, converted
    {"corpus_hevc.mp4", true, 320, 240, 4, 3},
    {"corpus_vp8.webm", true, 320, 240, 4, 3},
    {"corpus_vp9.webm", true, 320, 240, 4, 3},
    {"corpus_av1.mp4", true, 320, 240, 4, 3},
    {"corpus_mpeg2_interlaced.ts", true, 720, 480, 4, 3},   // MPEG-2 in TS, fields, pixel aspect 8:9
    {"corpus_mpeg2_ps.mpg", true, 320, 240, 4, 3},          // MPEG-2 program stream
    {"corpus_mpeg4.avi", true, 320, 240, 4, 3},             // MPEG-4 part 2 in AVI
    {"mjpeg.avi", true, 320, 240, 4, 3},                    // full-range 4:2:2
    {"corpus_theora.ogv", true, 320, 240, 4, 3},
    {"corpus_prores.mov", true, 320, 240, 4, 3},            // 10-bit 4:2:2
    {"corpus_ffv1_rgb.mkv", true, 320, 240, 4, 3},          // RGB pictures
    {"corpus_odd_321x241.mkv", true, 321, 241, 321, 241},
    {"corpus_tiny_1x1.mkv", true, 1, 1, 1, 1},              // a pixel or a line: one colour all over
    {"corpus_tiny_1x2.mkv", true, 1, 2, 1, 2},
    {"corpus_tiny_2x1.mkv", true, 2, 1, 2, 1},
    {"corpus_tiny_16x1.mkv", true, 16, 1, 16, 1},
    {"corpus_sar_32_27.mp4", true, 720, 480, 16, 9},        // pixel aspect 32:27
    {"corpus_portrait.mp4", true, 360, 640, 9, 16},
    {"corpus_16x16.mp4", true, 16, 16, 1, 1},
    {"corpus_vfr.mp4", true, 320, 240, 4, 3},               // variable frame rate
    {"corpus_two_audio.mkv", true, 320, 240, 4, 3},
    {"corpus_animated.gif", true, 320, 240, 4, 3},          // palette pictures
    {"corpus_image.png", true, 320, 240, 4, 3},             // one still picture
    {"corpus_one_frame.mp4", true, 320, 240, 4, 3},
    {"corpus_rotated.mp4", true, 640, 360, 16, 9},          // the portrait clip turned a quarter
    {"corpus_audio_only.m4a", false, 0, 0, 0, 0},
};

inline std::string CorpusName(const ::testing::TestParamInfo<CorpusClip>& info) {
  std::string name = info.param.file;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}
