#include "VideoDecoder.h"

#include <algorithm>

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
  firstDrained_ = false;
  const HRESULT hr = ReadFirst(source, first, audio, audioRoom, audioWhole);
  // The first picture's decoder goes on from there when playback does (PushFirst).
  if (FAILED(hr) || !keptWhole_ || firstDrained_) avcodec_free_context(&firstCodec_);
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
      draining = firstDrained_ = true;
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
  media_testing::AddDecoded(w.pendingNs);
  w.pendingNs = 0;
  w.firstNextStart = 0;
  VideoFramePtr picture = Stamp(w, std::move(first_), &w.firstNextStart);
  // The movie's decoder decodes that picture again from the kept packets, from the same start:
  // that one, and any before it, are dropped; so are those the first picture's decoder gives
  // until it has caught up.
  w.dropBefore = picture->end;
  w.nextStart = 0;
  out->Push(std::move(picture));
  return true;
}

void VideoDecoder::Flush(REFERENCE_TIME dropBefore) {
  first_.reset();
  kept_.clear();
  avcodec_free_context(&firstCodec_);
  Worker& w = *worker_;
  avcodec_free_context(&w.first);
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
  // (only a decoder that went on from the first picture hands over)
  if (firstCodec_ && !first_) std::swap(worker_->first, firstCodec_);
  avcodec_free_context(&firstCodec_);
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

VideoFramePtr VideoDecoder::Stamp(const Worker& w, FramePtr frame, REFERENCE_TIME* nextStart) {
  auto out = std::make_unique<VideoFrame>();
  const int64_t ts = frame->best_effort_timestamp;
  out->start = ts != AV_NOPTS_VALUE ? w.zero + av_rescale_q(ts, w.timeBase, kRefTimeBase) : *nextStart;
  REFERENCE_TIME duration =
      frame->pkt_duration > 0 ? av_rescale_q(frame->pkt_duration, w.timeBase, kRefTimeBase) : w.frameDuration;
  if (duration <= 0) duration = w.frameDuration;
  out->end = out->start + duration;
  *nextStart = out->end;
  out->frame = std::move(frame);
  return out;
}

// Decoding thread: hands out every picture the decoder has ready that ends after dropBefore.
// While the first picture's decoder hands over, the first of the movie's decoder's pictures
// to do so ends the hand-over: it follows the last one given.
bool VideoDecoder::Deliver(Worker& w, AVCodecContext* codec, FrameQueue* out) {
  for (;;) {
    FramePtr frame(av_frame_alloc());
    if (!frame) return false;
    const auto t0 = std::chrono::steady_clock::now();
    const int got = avcodec_receive_frame(codec, frame.get());
    if (got != 0) return true;  // needs more input, drained, or a damaged picture skipped
    const std::uint64_t ns = w.pendingNs + ElapsedNs(t0);
    const bool fromFirst = codec == w.first;
    VideoFramePtr picture = Stamp(w, std::move(frame), fromFirst ? &w.firstNextStart : &w.nextStart);
    // A picture dropped here counts as decoder time of the next one.
    w.pendingNs = ns;
    if (picture->end <= w.dropBefore) continue;
    std::lock_guard gate(w.gate);
    if (w.left) return false;
    if (fromFirst) {
      w.dropBefore = picture->end;
      media_testing::AddHandOverFrame();
    } else {
      avcodec_free_context(&w.first);
    }
    media_testing::AddDecoded(ns);
    w.pendingNs = 0;
    if (!out->Push(std::move(picture))) return false;
  }
}

bool VideoDecoder::Feed(Worker& w, AVCodecContext* codec, const AVPacket* packet, FrameQueue* out) {
  const auto t0 = std::chrono::steady_clock::now();
  // A damaged packet is refused by the decoder and skipped; playback goes on.
  const int sent = avcodec_send_packet(codec, packet);
  w.pendingNs += ElapsedNs(t0);
  if (sent == AVERROR(EAGAIN)) {
    // The decoder is full: take its pictures, then give the packet again.
    if (!Deliver(w, codec, out)) return false;
    avcodec_send_packet(codec, packet);
  }
  return Deliver(w, codec, out);
}

// Decoding thread. Outside the gate it touches only the worker.
//
// The movie's decoder (frame threads) starts from the first packet and gives its first picture
// only several packets later. Meanwhile the first picture's decoder goes on from where it
// stopped, one picture at a time while the queue has room, and the movie's decoder is given a
// packet per frame thread (at least two) for each of its, all it will take while the queue is
// full: it soon runs ahead, and its first picture past the last one given takes over. Each
// picture comes once, in order.
void VideoDecoder::DecodeLoop(const std::shared_ptr<Worker>& worker, VideoDecoder* owner, std::vector<PacketPtr> kept,
                              PacketQueue* in, FrameQueue* out) {
  Worker& w = *worker;
  // The packets from the first kept one on (a null one is the end); the movie's decoder
  // reads them from `next`, the first picture's decoder from `firstNext` while it goes on.
  std::vector<PacketPtr> packets = std::move(kept);
  std::size_t next = 0, firstNext = packets.size();
  // Makes packet i available; false when the queue was closed (the graph is stopping) or the
  // thread was left.
  const auto fetch = [&](std::size_t i) {
    while (packets.size() <= i) {
      std::lock_guard gate(w.gate);
      if (w.left) return false;
      std::optional<PacketPtr> packet = in->Pop();
      if (!packet) return false;
      packets.push_back(std::move(*packet));
    }
    return true;
  };
  // How far the movie's decoder may run ahead of the first picture's before the hand-over is
  // given up (the rest of the movie's decoder's pictures from the last one given on).
  constexpr std::size_t kMaxLead = 48;
  const auto run = [&] {
    {
      // A decoder that cannot be opened ends the stream, or leaves the first picture's to
      // play it alone.
      std::lock_guard gate(w.gate);
      if (w.left) return;
      if (!w.codec && FAILED(owner->OpenCodec(w.pool, &w.codec, 0, 0))) {
        avcodec_free_context(&w.codec);
        if (!w.first) {
          out->Push(nullptr);
          return;
        }
      }
    }
    bool movieDecoderEnded = !w.codec;
    while (w.first) {
      bool room;
      {
        std::lock_guard gate(w.gate);
        if (w.left) return;
        room = out->HasRoom();
      }
      if (movieDecoderEnded || room) {
        if (!fetch(firstNext)) return;
        const bool end = !packets[firstNext];
        if (!Feed(w, w.first, packets[firstNext++].get(), out)) return;
        if (end) {
          std::lock_guard gate(w.gate);
          if (!w.left) out->Push(nullptr);
          return;
        }
      }
      // (as many as it has frame threads: the packets it takes before its first picture)
      const int feeds = std::max(2, w.codec ? w.codec->thread_count : 0);
      for (int i = 0; i < feeds && w.first && !movieDecoderEnded; ++i) {
        if (next >= firstNext + kMaxLead) {
          avcodec_free_context(&w.first);
          break;
        }
        if (!fetch(next)) return;
        movieDecoderEnded = !packets[next];
        if (!Feed(w, w.codec, packets[next++].get(), out)) return;
        // Drained without passing the first picture's decoder: that one ends the movie.
      }
      if (movieDecoderEnded && !w.first) {
        std::lock_guard gate(w.gate);
        if (!w.left) out->Push(nullptr);
        return;
      }
    }
    for (;;) {
      std::optional<PacketPtr> packet;
      if (next < packets.size()) {
        packet = std::move(packets[next++]);
      } else {
        std::lock_guard gate(w.gate);
        if (w.left) return;
        packet = in->Pop();
      }
      if (!packet) return;  // closed: the graph is stopping
      if (!Feed(w, w.codec, packet->get(), out)) return;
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
