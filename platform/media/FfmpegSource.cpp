/*
 * Opens a media file with libavformat, keeping its best video stream (required) and a related
 * audio stream (optional) and discarding the rest. It converts stream timestamps to and from a
 * REFERENCE_TIME timeline that begins at the file's start time, and seeks on that timeline. Start
 * runs a thread that reads packets into a video queue and an audio queue. Stop sets quit_, which
 * ends that loop and, through Interrupt, breaks off a blocking read.
 */
#include "FfmpegSource.h"

#include <sys/stat.h>

#include "FfmpegLog.h"
#include "dshow.h"

FfmpegSource::~FfmpegSource() {
  Stop();
  Close();
}

int FfmpegSource::Interrupt(void* opaque) {
  // FFmpeg polls this during blocking I/O, and a non-zero answer makes the operation give up. This
  // lets Stop end a read that would otherwise wait.
  return static_cast<FfmpegSource*>(opaque)->quit_.load() ? 1 : 0;
}

HRESULT FfmpegSource::Open(const std::string& utf8Path) {
  SetUpFfmpegLog();
  Close();
  path_ = utf8Path;
  struct stat st {};
  if (path_.empty() || stat(path_.c_str(), &st) != 0) return VFW_E_NOT_FOUND;
  // Directories, devices and empty files are refused before FFmpeg sees them.
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return VFW_E_UNSUPPORTED_STREAM;
  const HRESULT hr = OpenInput();
  if (FAILED(hr)) Close();
  return hr;
}

HRESULT FfmpegSource::OpenInput() {
  format_ = avformat_alloc_context();
  if (!format_) return E_OUTOFMEMORY;
  format_->interrupt_callback = {&FfmpegSource::Interrupt, this};
  if (avformat_open_input(&format_, path_.c_str(), nullptr, nullptr) < 0) {
    // avformat_open_input frees the context it was given when it fails, so only the pointer is
    // cleared here.
    format_ = nullptr;  // freed by the failed open
    return VFW_E_UNSUPPORTED_STREAM;
  }
  if (avformat_find_stream_info(format_, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;

  const int v = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &videoCodec_, 0);
  if (v < 0 || !videoCodec_) return VFW_E_CANNOT_RENDER;
  video_ = format_->streams[v];
  if (video_->codecpar->width <= 0 || video_->codecpar->height <= 0) return VFW_E_CANNOT_RENDER;

  // Passing v as the related stream prefers audio that belongs with the chosen video.
  const int a = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, v, &audioCodec_, 0);
  if (a >= 0 && audioCodec_) {
    audio_ = format_->streams[a];
  } else {
    audio_ = nullptr;
    audioCodec_ = nullptr;
  }
  // The container's start time in microseconds, subtracted in ToTimeline so the first frame sits
  // near 0. For example, an origin of 1400000 and a pts of 126000 at 1/90000 give 0.
  originUs_ = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    AVStream* s = format_->streams[i];
    // av_read_frame skips discarded streams, so the demux loop sees packets only from these two.
    s->discard = (s == video_ || s == audio_) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  return S_OK;
}

void FfmpegSource::Close() {
  if (format_) avformat_close_input(&format_);
  format_ = nullptr;
  video_ = audio_ = nullptr;
}

REFERENCE_TIME FfmpegSource::Duration() const {
  // An unknown or non-positive duration gives 0.
  if (!format_ || format_->duration == AV_NOPTS_VALUE || format_->duration <= 0) return 0;
  return av_rescale_q(format_->duration, AV_TIME_BASE_Q, kRefTimeBase);
}

REFERENCE_TIME FfmpegSource::ToTimeline(int64_t ts, AVRational tb) const {
  return av_rescale_q(ts, tb, kRefTimeBase) - av_rescale_q(originUs_, AV_TIME_BASE_Q, kRefTimeBase);
}

int64_t FfmpegSource::FromTimeline(REFERENCE_TIME t, AVRational tb) const {
  return av_rescale_q(t + av_rescale_q(originUs_, AV_TIME_BASE_Q, kRefTimeBase), kRefTimeBase, tb);
}

int FfmpegSource::ReadPacket(AVPacket* packet) {
  if (!format_) return AVERROR_EOF;
  return av_read_frame(format_, packet);
}

HRESULT FfmpegSource::Seek(REFERENCE_TIME pos) {
  if (!format_) return E_UNEXPECTED;
  // The start is aimed at a second early: demuxers that seek by decoding time (MPEG-TS) would
  // land just after the first key frame, whose decoding time is before its presentation time.
  const REFERENCE_TIME aim = pos > 0 ? pos : pos - 10000000;
  const int64_t ts = FromTimeline(aim, video_->time_base);
  if (av_seek_frame(format_, video_->index, ts, AVSEEK_FLAG_BACKWARD) >= 0) return S_OK;
  const int64_t us = av_rescale_q(pos, kRefTimeBase, AV_TIME_BASE_Q) + originUs_;
  // The second try seeks by microseconds with no stream named, so FFmpeg chooses the stream.
  if (avformat_seek_file(format_, -1, INT64_MIN, us, us, 0) >= 0) return S_OK;
  if (pos > 0) return E_FAIL;
  // The start of a file that cannot seek: open it again.
  const int videoIndex = video_->index;
  const int audioIndex = audio_ ? audio_->index : -1;
  Close();
  // The decoders and queues are bound to the stream indices found the first time, so a reopen that
  // finds different indices fails.
  if (FAILED(OpenInput()) || video_->index != videoIndex || (audio_ ? audio_->index : -1) != audioIndex) {
    Close();
    return E_FAIL;
  }
  return S_OK;
}

void FfmpegSource::Start(PacketQueue* video, PacketQueue* audio) {
  Stop();
  quit_ = false;
  thread_ = std::thread([this, video, audio] { DemuxLoop(video, audio); });
}

void FfmpegSource::Stop() {
  // quit_ also aborts a blocking read through Interrupt. It is cleared after the join so later
  // opens and seeks are not interrupted.
  quit_ = true;
  if (thread_.joinable()) thread_.join();
  quit_ = false;
}

// Demux thread.
void FfmpegSource::DemuxLoop(PacketQueue* video, PacketQueue* audio) {
  for (;;) {
    if (quit_ || !format_) break;
    PacketPtr packet(av_packet_alloc());
    if (!packet) break;
    const int err = av_read_frame(format_, packet.get());
    // EAGAIN means no packet is ready yet, so the read is tried again.
    if (err == AVERROR(EAGAIN)) continue;
    if (err < 0) break;  // end of file, or a file that cannot be read on: the streams end
    bool delivered = true;
    if (packet->stream_index == video_->index) {
      delivered = video->Push(std::move(packet));
    } else if (audio && audio_ && packet->stream_index == audio_->index) {
      delivered = audio->Push(std::move(packet));
    }
    if (!delivered) return;  // closed: the graph is stopping
  }
  // When stopped from outside, no end markers are pushed, because playback is not running to the
  // end.
  if (quit_) return;
  // A null packet tells each decoder that its stream has ended.
  video->Push(nullptr);
  if (audio) audio->Push(nullptr);
}
