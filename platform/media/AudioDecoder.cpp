/*
 * Decodes the audio stream of an FfmpegSource on its own thread and plays it through a PulseSink,
 * steering the MediaClock from what the sink reports as played. Open prepares the codec, and Flush
 * resets it after a seek with a time before which sound is dropped. Start runs AudioLoop, which
 * pops packets from a queue, feeds the decoder and writes each frame converted to interleaved
 * float at the stream's rate in one or two channels. The loop ends when the queue is closed or the
 * sink refuses data. A null packet marks the end of the stream, after which the sink is drained
 * and ended is called.
 */
#include "AudioDecoder.h"

#include <algorithm>

extern "C" {
#include <libswresample/swresample.h>
}

#include "MediaClock.h"
#include "PulseSink.h"
#include "dshow.h"

AudioDecoder::~AudioDecoder() {
  Stop();
  swr_free(&resampler_);
  avcodec_free_context(&codec_);
}

HRESULT AudioDecoder::Open(const FfmpegSource* source) {
  source_ = source;
  AVStream* stream = source->AudioStream();
  if (!stream) return VFW_E_NOT_FOUND;
  codec_ = avcodec_alloc_context3(source->AudioCodec());
  if (!codec_) return E_OUTOFMEMORY;
  if (avcodec_parameters_to_context(codec_, stream->codecpar) < 0) return VFW_E_UNSUPPORTED_STREAM;
  codec_->pkt_timebase = stream->time_base;
  if (avcodec_open2(codec_, source->AudioCodec(), nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
  rate_ = codec_->sample_rate;
  // More than two source channels are mixed down to stereo: 5.1 gives 2, and mono stays 1.
  channels_ = codec_->ch_layout.nb_channels >= 2 ? 2 : 1;
  if (rate_ <= 0 || codec_->ch_layout.nb_channels <= 0) return VFW_E_UNSUPPORTED_STREAM;
  return S_OK;
}

void AudioDecoder::Flush(REFERENCE_TIME dropBefore) {
  avcodec_flush_buffers(codec_);
  swr_free(&resampler_);
  dropBefore_ = dropBefore;
  nextStart_ = dropBefore;
  // The resampler is rebuilt from the next frame. Setting base_ to -1 marks that no sound has been
  // written since, so the clock is re-based on the first sample written.
  base_ = -1;
}

void AudioDecoder::Start(PacketQueue* in, PulseSink* sink, MediaClock* clock, std::function<void()> ended) {
  Stop();
  base_ = -1;
  // The thread ends only when Pop reports the queue closed, when the sink refuses data, or after
  // the end marker. Stop just joins it, so it waits until one of these happens.
  thread_ = std::thread([this, in, sink, clock, ended = std::move(ended)] { AudioLoop(in, sink, clock, ended); });
}

void AudioDecoder::Stop() {
  if (thread_.joinable()) thread_.join();
}

bool AudioDecoder::WriteFrame(const AVFrame* frame, PulseSink* sink, MediaClock* clock) {
  if (!resampler_) {
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels_);
    AVChannelLayout layout{};
    if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0) return true;
    const int err = swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_FLT, rate_, &layout,
                                        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out);
    av_channel_layout_uninit(&layout);
    if (err < 0 || swr_init(resampler_) < 0) {
      swr_free(&resampler_);
      return true;  // this frame cannot be converted; the stream goes on
    }
  }
  // Sound whose stream came after the picture had started (a sound server slow to answer)
  // starts where the picture is.
  if (base_ < 0 && sink->Prepare() && clock->IsRunning()) dropBefore_ = std::max(dropBefore_, clock->Now());
  const int64_t ts = frame->best_effort_timestamp;
  const REFERENCE_TIME start = ts != AV_NOPTS_VALUE ? source_->ToTimeline(ts, source_->AudioStream()->time_base)
                                                    : nextStart_;
  const int capacity = swr_get_out_samples(resampler_, frame->nb_samples);
  if (capacity <= 0) return true;
  buffer_.resize(static_cast<std::size_t>(capacity) * channels_);
  auto* out = reinterpret_cast<uint8_t*>(buffer_.data());
  const int samples = swr_convert(resampler_, &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
  if (samples <= 0) return true;
  // Worked example: 1024 samples at 48000 Hz add 213333 units of 100 ns to start.
  nextStart_ = start + av_rescale(samples, 10000000, rate_);
  int skip = 0;
  if (start < dropBefore_) {
    if (nextStart_ <= dropBefore_) return true;
    // Part of the frame lies before dropBefore_. For example, with start 0 and dropBefore_ 5000000
    // (0.5 s) at 48000 Hz, the first 24000 samples are skipped.
    skip = static_cast<int>(av_rescale(dropBefore_ - start, rate_, 10000000));
  }
  if (base_ < 0) base_ = start + av_rescale(skip, 10000000, rate_);
  const std::size_t bytes = static_cast<std::size_t>(samples - skip) * channels_ * sizeof(float);
  if (!sink->Write(buffer_.data() + static_cast<std::size_t>(skip) * channels_, bytes)) return false;
  const std::int64_t played = sink->PlayedUs();
  // PlayedUs is in microseconds; multiplying by 10 gives 100 ns units, which are added to the time
  // of the first sample written.
  if (played >= 0) clock->SyncToAudio(base_ + played * 10);
  return true;
}

bool AudioDecoder::Deliver(PulseSink* sink, MediaClock* clock) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return false;
  for (;;) {
    // Any non-zero result (more input needed, end, or error) ends this drain without stopping the
    // loop.
    if (avcodec_receive_frame(codec_, frame.get()) != 0) return true;
    const bool ok = WriteFrame(frame.get(), sink, clock);
    av_frame_unref(frame.get());
    if (!ok) return false;
  }
}

// Audio thread.
void AudioDecoder::AudioLoop(PacketQueue* in, PulseSink* sink, MediaClock* clock,
                             const std::function<void()>& ended) {
  for (;;) {
    std::optional<PacketPtr> packet = in->Pop();
    if (!packet) return;  // closed: the graph is stopping
    // A damaged packet is refused by the decoder and skipped; playback goes on.
    if (avcodec_send_packet(codec_, packet->get()) == AVERROR(EAGAIN)) {
      if (!Deliver(sink, clock)) return;
      avcodec_send_packet(codec_, packet->get());
    }
    if (!Deliver(sink, clock)) return;
    // A null packet is the end marker. Sending it put the decoder into draining mode, and the
    // Deliver above emptied it.
    if (!*packet) break;
  }
  if (sink->Drain()) ended();
}
