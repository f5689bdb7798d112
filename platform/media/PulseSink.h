// The sound output: one PulseAudio playback stream of interleaved 32-bit float samples,
// driven by the PulseAudio threaded main loop. The user-interface thread never waits for the
// sound server: the connection is made by the main loop's thread and the stream by the audio
// thread at its first write; a server that does not answer in time is given up on and the
// movie plays on silently.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wintypes.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;

class PulseSink {
 public:
  PulseSink() = default;
  ~PulseSink();
  PulseSink(const PulseSink&) = delete;
  PulseSink& operator=(const PulseSink&) = delete;

  // UI thread. Starts connecting to the sound server and returns at once; false when there
  // is no server to connect to (the movie then plays silently).
  bool Open(int sampleRate, int channels);
  int SampleRate() const { return rate_; }
  int Channels() const { return channels_; }

  // UI thread, audio thread not running: a new stream is wanted, corked (silent, time
  // standing); the audio thread makes it at its first Write. False once the server has
  // failed or been given up on.
  bool StartStream();
  // UI thread, audio thread joined: drops the stream and what it had buffered.
  void StopStream();
  // UI thread: uncorks (true) or corks (false) the stream.
  void SetPlaying(bool playing);
  // UI thread: hundredths of a decibel, -10000 silent; applied now and to later streams.
  void SetVolume(LONG hundredthsDb);

  // Audio thread: makes the stream at the first call after StartStream, waiting for the
  // server at most kConnectUs; false when there is none (given up on, or interrupted).
  bool Prepare();
  // Audio thread: writes all bytes, waiting for room. False only when interrupted. Samples
  // are dropped (true) once the server is gone or given up on: it did not make the stream
  // within kConnectUs, or took nothing for kStallUs while playing.
  bool Write(const void* data, std::size_t bytes);
  // Audio thread: waits until everything written has been played. False when interrupted.
  bool Drain();
  // Audio thread: microseconds of this stream played so far; negative while unknown.
  std::int64_t PlayedUs();
  // Any thread: makes a waiting Write or Drain return false, until the next StartStream.
  void Interrupt();

  // (the audio thread waits; the picture goes on meanwhile on the system clock)
  static constexpr std::uint64_t kConnectUs = 2000000;
  // (a null sink asks for more only every second or two; the sound queue holds about five)
  static constexpr std::uint64_t kStallUs = 4000000;

 private:
  static void OnContextState(pa_context* c, void* self);
  static void OnStreamState(pa_stream* s, void* self);
  static void OnWritable(pa_stream* s, std::size_t bytes, void* self);
  static void OnDrained(pa_stream* s, int success, void* self);
  static void OnTimer(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* self);
  // Main loop locked, audio thread: the stream, made and ready; false when it cannot be
  // (interrupted_ tells whether the wait was interrupted or the server given up on).
  bool EnsureStreamLocked();
  // Main loop locked: waits for the next callback, at most until deadline (pa_rtclock_now
  // time; 0 waits without one). False when the deadline has passed.
  bool WaitLocked(std::uint64_t deadline);
  void DropStreamLocked();
  void ApplyVolumeLocked();
  void Close();

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
  // Guarded by the main loop's lock:
  LONG volume_ = 0;
  bool wantStream_ = false;
  bool playing_ = false;
  bool gaveUp_ = false;
  bool interrupted_ = false;
  bool drained_ = false;
};
