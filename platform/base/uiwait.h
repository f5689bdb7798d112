// Waits of the user-interface thread inside a call of the program that keep the windows
// answering.
//
// While the user-interface thread waits (an open, a first frame, the GL warm-up), windows the
// program marked as answering (AnswerInputDuringWaits: the full-screen saver's) get their input
// at once, so that input ends the saver without waiting for the call. Every other message for
// any window — paint, resize, timers, posted messages, activation, display changes, close
// requests, and input for windows not marked — is queued in order and delivered after the
// call. With no window marked (the settings dialog, a host's window) nothing is delivered
// during the wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// How a wait ended. Every caller handles the three one way:
// - Ready: what it waited for is there; it goes on.
// - TimedOut: (timed waits only) it goes on without it, as it would with no wait at all.
// - Closing: the program is ending (a close of an answering window or the quit message is
//   queued). The caller stops waiting at once and gives up what it waited for, which finishes
//   alone and frees what it made: a call that cannot go on without it fails with E_ABORT (the
//   open; the device, whose context then cannot be had, fails, and the open that made it
//   reports E_ABORT); one that can goes on as after a timeout (the first frame's preroll). The
//   close itself follows from the message loop once the call has returned.
enum class WaitResult { Ready, TimedOut, Closing };

// Lock held on the mutex that guards what ready reads (changed is notified when that changes):
// waits until ready() holds or the timeout passes. On the user-interface thread a wait that
// lasts more than a moment answers as said above; on any other thread, or with no window
// answering, it is a plain wait. Closing at once when the program is already closing.
WaitResult WaitAnswering(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                         const std::function<bool()>& ready,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

// Any thread: whether the program is closing, as WaitAnswering tells it.
bool UiClosing();

// What the user interface supplies. Begin and End bracket a stretch of Answer calls, made
// only while canAnswer (called on the waiting thread) says that the calling thread is the user
// interface's and some window answers. closing may be called from any thread.
struct AnsweringUi {
  bool (*canAnswer)();
  bool (*closing)();
  void (*begin)();
  void (*answer)();
  void (*end)();
};
void SetAnsweringUi(const AnsweringUi* ui);
