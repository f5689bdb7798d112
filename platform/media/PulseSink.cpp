/*
 * Implements the sound sink on a PulseAudio threaded main loop: its callbacks only signal, and the
 * waiting code re-checks state after each wake, holding the loop's lock through LoopLock. Open
 * starts the context connecting and StartStream marks a stream as wanted. The audio thread's
 * Prepare or Write then builds the stream in EnsureStreamLocked, which waits up to a deadline
 * through WaitLocked. gaveUp_ latches once the server fails or stalls, and from then on writes
 * drop their samples. interrupted_ makes waits end with false until the next StartStream.
 */
#include "PulseSink.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>

namespace {
// Scoped holder of the main loop's lock, released on every return path.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};
}  // namespace

PulseSink::~PulseSink() { Close(); }

// Main-loop thread callbacks: they only wake whoever waits.
void PulseSink::OnContextState(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseSink*>(self)->loop_, 0);
}
void PulseSink::OnStreamState(pa_stream*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseSink*>(self)->loop_, 0);
}
void PulseSink::OnWritable(pa_stream*, std::size_t, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseSink*>(self)->loop_, 0);
}
// drained_ is set before signalling, so Drain's loop sees it when it wakes.
void PulseSink::OnDrained(pa_stream*, int, void* self) {
  auto* sink = static_cast<PulseSink*>(self);
  sink->drained_ = true;
  pa_threaded_mainloop_signal(sink->loop_, 0);
}
// Fires at a WaitLocked deadline, so the wait ends even if the server sends nothing.
void PulseSink::OnTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseSink*>(self)->loop_, 0);
}

bool PulseSink::Open(int sampleRate, int channels) {
  // Tears down any earlier loop, context and stream, so Open can be called again.
  Close();
  if (sampleRate <= 0 || channels <= 0 || channels > static_cast<int>(PA_CHANNELS_MAX)) return false;
  rate_ = sampleRate;
  channels_ = channels;
  // A new connection gets a fresh chance after an earlier give-up.
  gaveUp_ = false;
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return false;
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orvane Movie Screen Saver");
  if (!context_) {
    Close();
    return false;
  }
  pa_context_set_state_callback(context_, &PulseSink::OnContextState, this);
  // (fails here at once when no server is listening; an answer is waited for by the audio thread)
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(loop_) < 0) {
    Close();
    return false;
  }
  return true;
}

// Nothing here waits for the server: disconnecting only closes our end.
void PulseSink::Close() {
  // A null loop_ means never opened or already closed, so repeated Close calls do nothing.
  if (!loop_) return;
  StopStream();
  if (context_) {
    // The callback is cleared under the lock, so the loop thread cannot call into this object
    // while disconnecting.
    LoopLock lock(loop_);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
  }
  // The lock's scope has ended, and the loop thread is stopped before the context and loop are
  // released.
  pa_threaded_mainloop_stop(loop_);
  if (context_) pa_context_unref(context_);
  context_ = nullptr;
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

bool PulseSink::StartStream() {
  if (!loop_) return false;
  StopStream();
  LoopLock lock(loop_);
  // A context still connecting counts as good; only a failed or terminated context, or a give-up,
  // refuses.
  if (gaveUp_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
  interrupted_ = false;
  playing_ = false;
  wantStream_ = true;
  return true;
}

// Being woken by OnTimer still returns true; the caller's loop re-checks and calls again, and that
// call sees now >= deadline and returns false.
bool PulseSink::WaitLocked(std::uint64_t deadline) {
  pa_time_event* timer = nullptr;
  if (deadline != 0) {
    if (pa_rtclock_now() >= deadline) return false;
    timer = pa_context_rttime_new(context_, deadline, &PulseSink::OnTimer, this);
  }
  pa_threaded_mainloop_wait(loop_);
  // Each timer is freed after its wait, so a stale one cannot wake a later wait.
  if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
  return true;
}

bool PulseSink::EnsureStreamLocked() {
  if (stream_) return true;
  if (!wantStream_ || gaveUp_) return false;
  // One deadline covers both the context wait and the stream wait, 2 s in total.
  const std::uint64_t deadline = pa_rtclock_now() + kConnectUs;
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) break;
    // An interrupt does not set gaveUp_, so the next StartStream may try again.
    if (interrupted_) return false;
    if (!PA_CONTEXT_IS_GOOD(state) || !WaitLocked(deadline)) {
      gaveUp_ = true;
      return false;
    }
  }
  const pa_sample_spec sampleSpec = {PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(rate_),
                                     static_cast<std::uint8_t>(channels_)};
  stream_ = pa_stream_new(context_, "Movie", &sampleSpec, nullptr);
  if (!stream_) {
    gaveUp_ = true;
    return false;
  }
  pa_stream_set_state_callback(stream_, &PulseSink::OnStreamState, this);
  pa_stream_set_write_callback(stream_, &PulseSink::OnWritable, this);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // The target is 200 ms of audio; at 48000 Hz stereo float that is 48000 × 0.2 × 2 × 4 = 76800
  // bytes. The fields set to -1 are left to the server.
  attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(200000, &sampleSpec));
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  pa_cvolume volume;
  pa_cvolume_set(&volume, sampleSpec.channels, PA_VOLUME_NORM);
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                              PA_STREAM_ADJUST_LATENCY);
  // playing_ is captured because SetPlaying can change it while WaitLocked has released the lock.
  const bool startsPlaying = playing_;
  if (!startsPlaying) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_START_CORKED);
  if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, &volume, nullptr) < 0) {
    DropStreamLocked();
    gaveUp_ = true;
    return false;
  }
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY) break;
    // Captured before DropStreamLocked, so an interrupt is not counted as a server failure.
    const bool interrupted = interrupted_;
    if (interrupted || !PA_STREAM_IS_GOOD(state) || !WaitLocked(deadline)) {
      DropStreamLocked();
      if (!interrupted) gaveUp_ = true;
      return false;
    }
  }
  // (SetPlaying leaves a stream that is not ready yet alone)
  if (playing_ != startsPlaying)
    if (pa_operation* op = pa_stream_cork(stream_, playing_ ? 0 : 1, nullptr, nullptr)) pa_operation_unref(op);
  // Runs only now because ApplyVolumeLocked ignores a stream that is not ready.
  ApplyVolumeLocked();
  return true;
}

// Callbacks are cleared first, so none signals for a released stream; only a ready stream is
// disconnected.
void PulseSink::DropStreamLocked() {
  if (!stream_) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_write_callback(stream_, nullptr, nullptr);
  if (pa_stream_get_state(stream_) == PA_STREAM_READY) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseSink::StopStream() {
  if (!loop_) return;
  LoopLock lock(loop_);
  wantStream_ = false;
  DropStreamLocked();
}

void PulseSink::SetPlaying(bool playing) {
  if (!loop_) return;
  LoopLock lock(loop_);
  playing_ = playing;
  if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY)
    if (pa_operation* op = pa_stream_cork(stream_, playing ? 0 : 1, nullptr, nullptr)) pa_operation_unref(op);
  pa_threaded_mainloop_signal(loop_, 0);  // a writer waiting for room counts from now
}

// Without a loop the level is only stored, for streams made after a later Open.
void PulseSink::SetVolume(LONG hundredthsDb) {
  if (!loop_) {
    volume_ = hundredthsDb;
    return;
  }
  LoopLock lock(loop_);
  volume_ = hundredthsDb;
  ApplyVolumeLocked();
}

void PulseSink::ApplyVolumeLocked() {
  if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
  pa_volume_t level = PA_VOLUME_MUTED;
  // Converts hundredths of a dB to amplitude as 10^(v/2000); for example -600 gives about 0.50.
  // Values of -10000 or lower mute.
  if (volume_ > -10000) level = pa_sw_volume_from_linear(std::pow(10.0, volume_ / 2000.0));
  pa_cvolume volume;
  pa_cvolume_set(&volume, static_cast<unsigned>(channels_), level);
  if (pa_operation* op = pa_context_set_sink_input_volume(context_, pa_stream_get_index(stream_), &volume, nullptr,
                                                          nullptr))
    pa_operation_unref(op);
}

bool PulseSink::Prepare() {
  if (!loop_) return false;
  LoopLock lock(loop_);
  return EnsureStreamLocked();
}

bool PulseSink::Write(const void* data, std::size_t bytes) {
  if (!loop_) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  LoopLock lock(loop_);
  std::uint64_t deadline = 0;
  while (bytes > 0) {
    if (interrupted_) return false;
    // Samples for a server that went away or does not answer are dropped; the movie goes on.
    if (!EnsureStreamLocked()) return !interrupted_;
    // A stream that is not ready drops the samples and returns true.
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return true;
    const std::size_t room = pa_stream_writable_size(stream_);
    // A writable size of -1 is an error, so the rest is dropped.
    if (room == static_cast<std::size_t>(-1)) return true;
    if (room == 0) {
      // A corked stream takes nothing for as long as it stands; a playing one makes room.
      if (!playing_) deadline = 0;
      else if (deadline == 0) deadline = pa_rtclock_now() + kStallUs;
      // A playing stream that takes nothing for kStallUs is given up on. Later calls then fail in
      // EnsureStreamLocked and return true, dropping their samples.
      if (!WaitLocked(deadline)) {
        gaveUp_ = true;
        DropStreamLocked();
        return true;
      }
      continue;
    }
    // Any progress restarts the stall count.
    deadline = 0;
    const std::size_t n = std::min(room, bytes);
    // A failed write drops the rest of this call's bytes.
    if (pa_stream_write(stream_, p, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return true;
    p += n;
    bytes -= n;
  }
  return true;
}

bool PulseSink::Drain() {
  if (!loop_) return false;
  LoopLock lock(loop_);
  if (interrupted_) return false;
  drained_ = false;
  // Only a ready stream is drained; otherwise nothing could still play.
  pa_operation* op = stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY
                         ? pa_stream_drain(stream_, &PulseSink::OnDrained, this)
                         : nullptr;
  if (!op) return true;  // nothing left that could play
  std::uint64_t deadline = 0;
  while (!drained_ && !interrupted_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
    // A corked stream plays nothing, so it waits without a deadline.
    if (!playing_) deadline = 0;
    else if (deadline == 0) deadline = pa_rtclock_now() + kStallUs;
    if (!WaitLocked(deadline)) {
      gaveUp_ = true;
      break;
    }
  }
  // An unfinished drain is cancelled, so OnDrained cannot fire after this returns.
  if (!drained_) pa_operation_cancel(op);
  pa_operation_unref(op);
  // A stall give-up still returns true; only an interrupt returns false.
  return !interrupted_;
}

std::int64_t PulseSink::PlayedUs() {
  if (!loop_) return -1;
  LoopLock lock(loop_);
  pa_usec_t usec = 0;
  // Time is unknown (-1) after a give-up, without a ready stream, or when the server gives no
  // timing yet.
  if (gaveUp_ || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY ||
      pa_stream_get_time(stream_, &usec) < 0)
    return -1;
  return static_cast<std::int64_t>(usec);
}

void PulseSink::Interrupt() {
  if (!loop_) return;
  LoopLock lock(loop_);
  // The signal wakes any WaitLocked, and the waiting loops then see interrupted_.
  interrupted_ = true;
  pa_threaded_mainloop_signal(loop_, 0);
}
