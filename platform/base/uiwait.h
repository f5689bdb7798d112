// Waits of the user-interface thread that keep the windows answering.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// UI thread, lock held on the mutex that guards what ready reads (changed is notified when
// that changes): waits until ready() holds or the timeout passes. A wait of the full-screen
// saver that lasts more than a moment lets its windows see their input meanwhile, so that
// input ends the saver at once. False when the time ran out, or at once when a window of the
// program has been asked to close.
bool WaitAnswering(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                   const std::function<bool()>& ready,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

// What the user interface supplies. Begin and End bracket a stretch of Answer calls, made
// only while canAnswer says that answering is safe.
struct AnsweringUi {
  bool (*canAnswer)();
  bool (*closing)();
  void (*begin)();
  void (*answer)();
  void (*end)();
};
void SetAnsweringUi(const AnsweringUi* ui);
