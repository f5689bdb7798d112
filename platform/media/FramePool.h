// Picture buffers for a video decoder, each a large block of its own (largeblock.h): writing a
// fresh picture costs a few page faults instead of hundreds (the first pictures of a movie are
// all fresh memory).
#pragma once

#include <mutex>

#include "FfmpegTypes.h"

class FramePool {
 public:
  FramePool() = default;
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // Before avcodec_open2: the codec takes its pictures from this pool, which must outlive it
  // (pictures handed out may outlive both).
  void Attach(AVCodecContext* codec);

 private:
  static int GetBuffer(AVCodecContext* codec, AVFrame* frame, int flags);
  // With the mutex held: the layout of pictures of the frame's format and size.
  bool Layout(const AVCodecContext* codec, const AVFrame* frame);

  std::mutex mutex_;
  AVBufferPool* pool_ = nullptr;
  int format_ = -1, width_ = 0, height_ = 0;
  int linesize_[4] = {};
  std::size_t offset_[4] = {};
  int planes_ = 0;
};
