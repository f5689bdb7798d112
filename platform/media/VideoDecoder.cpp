#include "VideoDecoder.h"

#include "dshow.h"
#include "media_testing.h"

namespace {
std::uint64_t ElapsedNs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count();
}
}  // namespace

VideoDecoder::~VideoDecoder() {
  Stop();
  avcodec_free_context(&firstCodec_);
}

// A decoder of the source's video stream drawing into the pool; threads 0 is one per core.
HRESULT VideoDecoder::OpenCodec(FramePool& pool, AVCodecContext** codec, int threads, int flags) const {
  AVStream* stream = source_->VideoStream();
  *codec = avcodec_alloc_context3(source_->VideoCodec());
  if (!*codec) return E_OUTOFMEMORY;
  if (avcodec_parameters_to_context(*codec, stream->codecpar) < 0) return VFW_E_UNSUPPORTED_STREAM;
  (*codec)->pkt_timebase = stream->time_base;
  (*codec)->thread_count = threads;
  (*codec)->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  (*codec)->flags |= flags;
  pool.Attach(*codec);
  if (avcodec_open2(*codec, source_->VideoCodec(), nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
  return S_OK;
}

std::shared_ptr<VideoDecoder::Worker> VideoDecoder::NewWorker() const {
  auto worker = std::make_shared<Worker>();
  worker->timeBase = worker_->timeBase;
  worker->zero = worker_->zero;
  worker->frameDuration = worker_->frameDuration;
  return worker;
}

// The first picture comes from a decoder of its own that gives out each picture as soon as it
// is decoded (no frame threads: a decoder on frame threads takes in a packet for each of its
// threads, and more to put pictures in order, before its first picture comes out; slice
// threads where the stream has slices). The movie's decoder, on frame threads, is opened by
// the decoding thread and starts from the video packets read for the first picture.
HRESULT VideoDecoder::Open(const FfmpegSource* source) {
  source_ = source;
  const HRESULT hr = OpenCodec(worker_->pool, &firstCodec_, 0, AV_CODEC_FLAG_LOW_DELAY);
  if (FAILED(hr)) return hr;
  AVStream* stream = source->VideoStream();
  worker_->timeBase = stream->time_base;
  worker_->zero = source->ToTimeline(0, stream->time_base);
  const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) worker_->frameDuration = av_rescale_q(1, av_inv_q(rate), kRefTimeBase);
  return S_OK;
}

HRESULT VideoDecoder::DecodeFirst(FfmpegSource* source, const AVFrame** first, std::vector<PacketPtr>* audio,
                                  std::size_t audioRoom, bool* audioWhole) {
  if (!firstCodec_) return E_UNEXPECTED;
  kept_.clear();
  keptWhole_ = true;
  const HRESULT hr = ReadFirst(source, first, audio, audioRoom, audioWhole);
  avcodec_free_context(&firstCodec_);
  if (FAILED(hr)) kept_.clear();
  return hr;
}

HRESULT VideoDecoder::ReadFirst(FfmpegSource* source, const AVFrame** first, std::vector<PacketPtr>* audio,
                                std::size_t audioRoom, bool* audioWhole) {
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return E_OUTOFMEMORY;
  const int videoIndex = source->VideoStream()->index;
  const int audioIndex = source->AudioStream() ? source->AudioStream()->index : -1;
  *audioWhole = true;
  bool draining = false;
  const auto t0 = std::chrono::steady_clock::now();
  // A movie whose first picture takes more than this many packets is not playable here.
  for (int packets = 0; packets < 2000;) {
    const int got = avcodec_receive_frame(firstCodec_, frame.get());
    if (got == 0) {
      if (frame->width > 0 && frame->height > 0) {
        worker_->pendingNs = ElapsedNs(t0);
        first_ = std::move(frame);
        *first = first_.get();
        return S_OK;
      }
      av_frame_unref(frame.get());
      continue;
    }
    if (got != AVERROR(EAGAIN) || draining) return VFW_E_UNSUPPORTED_STREAM;
    const int err = source->ReadPacket(packet.get());
    if (err < 0) {
      if (err == AVERROR(EAGAIN)) continue;
      avcodec_send_packet(firstCodec_, nullptr);
      draining = true;
      continue;
    }
    if (packet->stream_index == videoIndex) {
      ++packets;
      avcodec_send_packet(firstCodec_, packet.get());  // a damaged packet is skipped
      if (keptWhole_ && kept_.size() < kKeptPackets) {
        kept_.push_back(std::move(packet));
        packet.reset(av_packet_alloc());
        if (!packet) return E_OUTOFMEMORY;
        continue;
      }
      kept_.clear();
      keptWhole_ = false;
    } else if (packet->stream_index == audioIndex && *audioWhole) {
      if (audio->size() < audioRoom) {
        audio->push_back(std::move(packet));
        packet.reset(av_packet_alloc());
        if (!packet) return E_OUTOFMEMORY;
        continue;
      }
      audio->clear();
      *audioWhole = false;
    }
    av_packet_unref(packet.get());
  }
  return VFW_E_UNSUPPORTED_STREAM;
}

bool VideoDecoder::PushFirst(FrameQueue* out) {
  if (!first_ || !keptWhole_) return false;
  Worker& w = *worker_;
  w.nextStart = 0;
  media_testing::AddDecoded(w.pendingNs);
  w.pendingNs = 0;
  VideoFramePtr picture = Stamp(w, std::move(first_));
  // The movie's decoder decodes that picture again from the kept packets, from the same start:
  // that one, and any before it, are dropped.
  w.dropBefore = picture->end;
  w.nextStart = 0;
  out->Push(std::move(picture));
  return true;
}

void VideoDecoder::Flush(REFERENCE_TIME dropBefore) {
  first_.reset();
  kept_.clear();
  Worker& w = *worker_;
  if (w.codec) avcodec_flush_buffers(w.codec);
  w.dropBefore = dropBefore;
  w.nextStart = dropBefore;
}

void VideoDecoder::Start(PacketQueue* in, FrameQueue* out) {
  Stop();
  {
    std::lock_guard lock(worker_->endMutex);
    worker_->ended = false;
  }
  thread_ = std::thread(&VideoDecoder::DecodeLoop, worker_, this, std::move(kept_), in, out);
  kept_.clear();
}

void VideoDecoder::Stop() {
  if (!thread_.joinable()) return;
  Worker& w = *worker_;
  bool ended;
  {
    std::unique_lock lock(w.endMutex);
    ended = w.endChanged.wait_for(lock, kStopWait, [&] { return w.ended; });
  }
  if (ended) {
    thread_.join();
    return;
  }
  {
    std::lock_guard gate(w.gate);
    w.left = true;
  }
  thread_.detach();
  const REFERENCE_TIME dropBefore = w.dropBefore, nextStart = w.nextStart;
  worker_ = NewWorker();
  worker_->dropBefore = dropBefore;
  worker_->nextStart = nextStart;
}

VideoFramePtr VideoDecoder::Stamp(Worker& w, FramePtr frame) {
  auto out = std::make_unique<VideoFrame>();
  const int64_t ts = frame->best_effort_timestamp;
  out->start = ts != AV_NOPTS_VALUE ? w.zero + av_rescale_q(ts, w.timeBase, kRefTimeBase) : w.nextStart;
  REFERENCE_TIME duration =
      frame->pkt_duration > 0 ? av_rescale_q(frame->pkt_duration, w.timeBase, kRefTimeBase) : w.frameDuration;
  if (duration <= 0) duration = w.frameDuration;
  out->end = out->start + duration;
  w.nextStart = out->end;
  out->frame = std::move(frame);
  return out;
}

// Decoding thread: hands out every picture the decoder has ready. False once out is closed
// or the thread has been left.
bool VideoDecoder::Deliver(Worker& w, FrameQueue* out) {
  for (;;) {
    FramePtr frame(av_frame_alloc());
    if (!frame) return false;
    const auto t0 = std::chrono::steady_clock::now();
    const int got = avcodec_receive_frame(w.codec, frame.get());
    if (got != 0) return true;  // needs more input, drained, or a damaged picture skipped
    const std::uint64_t ns = w.pendingNs + ElapsedNs(t0);
    VideoFramePtr picture = Stamp(w, std::move(frame));
    // A picture dropped here counts as decoder time of the next one.
    w.pendingNs = ns;
    if (picture->end <= w.dropBefore) continue;
    std::lock_guard gate(w.gate);
    if (w.left) return false;
    media_testing::AddDecoded(ns);
    w.pendingNs = 0;
    if (!out->Push(std::move(picture))) return false;
  }
}

// Decoding thread. Outside the gate it touches only the worker.
void VideoDecoder::DecodeLoop(const std::shared_ptr<Worker>& worker, VideoDecoder* owner, std::vector<PacketPtr> kept,
                              PacketQueue* in, FrameQueue* out) {
  Worker& w = *worker;
  const auto run = [&] {
    {
      // A decoder that cannot be opened ends the stream.
      std::lock_guard gate(w.gate);
      if (w.left) return;
      if (!w.codec && FAILED(owner->OpenCodec(w.pool, &w.codec, 0, 0))) {
        avcodec_free_context(&w.codec);
        out->Push(nullptr);
        return;
      }
    }
    for (std::size_t next = 0;;) {
      std::optional<PacketPtr> packet;
      if (next < kept.size()) {
        packet = std::move(kept[next++]);
      } else {
        std::lock_guard gate(w.gate);
        if (w.left) return;
        packet = in->Pop();
      }
      if (!packet) return;  // closed: the graph is stopping
      const auto t0 = std::chrono::steady_clock::now();
      // A damaged packet is refused by the decoder and skipped; playback goes on.
      const int sent = avcodec_send_packet(w.codec, packet->get());
      w.pendingNs += ElapsedNs(t0);
      if (sent == AVERROR(EAGAIN)) {
        // The decoder is full: take its pictures, then give the packet again.
        if (!Deliver(w, out)) return;
        avcodec_send_packet(w.codec, packet->get());
      }
      if (!Deliver(w, out)) return;
      if (!*packet) {
        std::lock_guard gate(w.gate);
        if (!w.left) out->Push(nullptr);
        return;
      }
    }
  };
  run();
  {
    std::lock_guard lock(w.endMutex);
    w.ended = true;
  }
  w.endChanged.notify_all();
}
