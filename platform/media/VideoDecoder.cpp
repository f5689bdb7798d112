#include "VideoDecoder.h"

#include <chrono>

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
  avcodec_free_context(&codec_);
}

// A decoder of the source's video stream drawing into the pool; threads 0 is one per core.
HRESULT VideoDecoder::OpenCodec(AVCodecContext** codec, int threads, int flags) {
  AVStream* stream = source_->VideoStream();
  *codec = avcodec_alloc_context3(source_->VideoCodec());
  if (!*codec) return E_OUTOFMEMORY;
  if (avcodec_parameters_to_context(*codec, stream->codecpar) < 0) return VFW_E_UNSUPPORTED_STREAM;
  (*codec)->pkt_timebase = stream->time_base;
  (*codec)->thread_count = threads;
  (*codec)->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  (*codec)->flags |= flags;
  frames_.Attach(*codec);
  if (avcodec_open2(*codec, source_->VideoCodec(), nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
  return S_OK;
}

// The first picture comes from a decoder of its own, on one thread, that gives out each
// picture as soon as it is decoded: a decoder on frame threads takes in a packet for each of
// its threads, and more to put pictures in order, before its first picture comes out. The
// movie's decoder, on frame threads, is opened by the decoding thread and starts from the video
// packets read for the first picture.
HRESULT VideoDecoder::Open(const FfmpegSource* source) {
  source_ = source;
  const HRESULT hr = OpenCodec(&firstCodec_, 1, AV_CODEC_FLAG_LOW_DELAY);
  if (FAILED(hr)) return hr;
  AVStream* stream = source->VideoStream();
  const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) frameDuration_ = av_rescale_q(1, av_inv_q(rate), kRefTimeBase);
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
        pendingNs_ = ElapsedNs(t0);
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
  nextStart_ = 0;
  media_testing::AddDecoded(pendingNs_);
  pendingNs_ = 0;
  VideoFramePtr picture = Stamp(std::move(first_));
  // The movie's decoder decodes that picture again from the kept packets, from the same start:
  // that one, and any before it, are dropped.
  dropBefore_ = picture->end;
  nextStart_ = 0;
  out->Push(std::move(picture));
  return true;
}

void VideoDecoder::Flush(REFERENCE_TIME dropBefore) {
  first_.reset();
  kept_.clear();
  if (codec_) avcodec_flush_buffers(codec_);
  dropBefore_ = dropBefore;
  nextStart_ = dropBefore;
}

void VideoDecoder::Start(PacketQueue* in, FrameQueue* out) {
  Stop();
  thread_ = std::thread([this, in, out] { DecodeLoop(in, out); });
}

void VideoDecoder::Stop() {
  if (thread_.joinable()) thread_.join();
}

VideoFramePtr VideoDecoder::Stamp(FramePtr frame) {
  auto out = std::make_unique<VideoFrame>();
  const int64_t ts = frame->best_effort_timestamp;
  out->start = ts != AV_NOPTS_VALUE ? source_->ToTimeline(ts, source_->VideoStream()->time_base) : nextStart_;
  REFERENCE_TIME duration = frame->pkt_duration > 0
                                ? av_rescale_q(frame->pkt_duration, source_->VideoStream()->time_base, kRefTimeBase)
                                : frameDuration_;
  if (duration <= 0) duration = frameDuration_;
  out->end = out->start + duration;
  nextStart_ = out->end;
  out->frame = std::move(frame);
  return out;
}

// Decoding thread: hands out every picture the decoder has ready. False once out is closed.
bool VideoDecoder::Deliver(FrameQueue* out) {
  for (;;) {
    FramePtr frame(av_frame_alloc());
    if (!frame) return false;
    const auto t0 = std::chrono::steady_clock::now();
    const int got = avcodec_receive_frame(codec_, frame.get());
    if (got != 0) return true;  // needs more input, drained, or a damaged picture skipped
    const std::uint64_t ns = pendingNs_ + ElapsedNs(t0);
    VideoFramePtr picture = Stamp(std::move(frame));
    // A picture dropped here counts as decoder time of the next one.
    pendingNs_ = ns;
    if (picture->end <= dropBefore_) continue;
    media_testing::AddDecoded(ns);
    pendingNs_ = 0;
    if (!out->Push(std::move(picture))) return false;
  }
}

// Decoding thread.
void VideoDecoder::DecodeLoop(PacketQueue* in, FrameQueue* out) {
  // A decoder that cannot be opened ends the stream.
  if (!codec_ && FAILED(OpenCodec(&codec_, 0, 0))) {
    avcodec_free_context(&codec_);
    out->Push(nullptr);
    return;
  }
  std::vector<PacketPtr> kept = std::move(kept_);
  kept_.clear();
  for (std::size_t next = 0;;) {
    std::optional<PacketPtr> packet;
    if (next < kept.size()) {
      packet = std::move(kept[next++]);
    } else {
      packet = in->Pop();
    }
    if (!packet) return;  // closed: the graph is stopping
    const auto t0 = std::chrono::steady_clock::now();
    // A damaged packet is refused by the decoder and skipped; playback goes on.
    const int sent = avcodec_send_packet(codec_, packet->get());
    pendingNs_ += ElapsedNs(t0);
    if (sent == AVERROR(EAGAIN)) {
      // The decoder is full: take its pictures, then give the packet again.
      if (!Deliver(out)) return;
      avcodec_send_packet(codec_, packet->get());
    }
    if (!Deliver(out)) return;
    if (!*packet) {
      out->Push(nullptr);
      return;
    }
  }
}
