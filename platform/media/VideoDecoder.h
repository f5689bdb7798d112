// The video decoder: packets of the video stream in, timed pictures out (libavcodec with
// frame and slice threads).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FfmpegSource.h"
#include "FramePool.h"

class VideoDecoder {
 public:
  VideoDecoder() = default;
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // The thread that opens the file for the graph, like the two calls below. Opens a decoder
  // of the source's video stream for the first picture.
  HRESULT Open(const FfmpegSource* source);
  // No thread running: reads and decodes from the source until the first
  // picture, which tells the real pixel format and size (*first, owned by the decoder until
  // Flush or PushFirst). Packets of the audio stream read on the way are added to audio
  // while it has fewer than audioRoom; past that audio is cleared and false is given in
  // *audioWhole. Fails when no picture comes.
  HRESULT DecodeFirst(FfmpegSource* source, const AVFrame** first, std::vector<PacketPtr>* audio,
                      std::size_t audioRoom, bool* audioWhole);
  // UI thread, no thread running, nothing flushed since DecodeFirst: hands the first
  // picture to out, as the decoding thread would have, and goes on from there. False when
  // the picture is gone, or when it took more packets than are kept to go on from them.
  bool PushFirst(FrameQueue* out);
  // UI thread, no thread running: forgets what the decoder holds; pictures that end at or
  // before dropBefore are dropped (a seek lands on its position, not on the key frame).
  void Flush(REFERENCE_TIME dropBefore);

  // UI thread: starts the decoding thread, which owns the decoder until Stop. It takes
  // packets from in and pushes pictures to out; after the null packet it drains the
  // decoder, pushes a null picture and ends.
  void Start(PacketQueue* in, FrameQueue* out);
  // UI thread: both queues must be closed first. Joins the decoding thread, or, when it is
  // inside a decode that takes longer than kStopWait (a huge picture), leaves it to finish
  // that alone: it touches neither queue nor source again, and the next Start opens a new
  // decoder.
  void Stop();
  static constexpr std::chrono::milliseconds kStopWait{50};

 private:
  // The decoder the decoding thread uses and the state it keeps, shared with that thread so
  // that a thread left to finish a decode frees it when it ends.
  struct Worker {
    ~Worker() { avcodec_free_context(&codec); }
    FramePool pool;                   // outlives the decoders drawing from it
    AVCodecContext* codec = nullptr;  // opened by the decoding thread
    AVRational timeBase{};
    REFERENCE_TIME zero = 0;  // the timeline position of timestamp 0
    REFERENCE_TIME frameDuration = 400000;
    REFERENCE_TIME dropBefore = 0;
    REFERENCE_TIME nextStart = 0;
    std::uint64_t pendingNs = 0;  // decoder time not yet counted with a picture
    std::mutex gate;              // held while the thread uses the queues or the source
    bool left = false;            // guarded by gate: Stop went without the thread
    std::mutex endMutex;
    std::condition_variable endChanged;
    bool ended = false;  // guarded by endMutex
  };

  HRESULT OpenCodec(FramePool& pool, AVCodecContext** codec, int threads, int flags) const;
  HRESULT ReadFirst(FfmpegSource* source, const AVFrame** first, std::vector<PacketPtr>* audio,
                    std::size_t audioRoom, bool* audioWhole);
  std::shared_ptr<Worker> NewWorker() const;
  static void DecodeLoop(const std::shared_ptr<Worker>& worker, VideoDecoder* owner, std::vector<PacketPtr> kept,
                         PacketQueue* in, FrameQueue* out);
  // Decoding thread (or UI thread in DecodeFirst): the next picture, with its times.
  static VideoFramePtr Stamp(Worker& worker, FramePtr frame);
  static bool Deliver(Worker& worker, FrameQueue* out);

  const FfmpegSource* source_ = nullptr;
  std::shared_ptr<Worker> worker_ = std::make_shared<Worker>();
  AVCodecContext* firstCodec_ = nullptr;  // from Open until DecodeFirst is done
  FramePtr first_;                        // from DecodeFirst until PushFirst or Flush
  // The video packets DecodeFirst read, for the decoding thread to start from; past this
  // many they are not kept, and playing from the start seeks back instead.
  static constexpr std::size_t kKeptPackets = 64;
  std::vector<PacketPtr> kept_;
  bool keptWhole_ = true;
  std::thread thread_;
};
