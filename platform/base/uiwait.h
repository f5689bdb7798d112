// Waits of the user-interface thread that keep the windows answering.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// UI thread, lock held on the mutex that guards what ready reads (changed is notified when
// that changes): waits until ready() holds or the timeout passes. A wait that lasts more than
// a moment lets the user interface answer meanwhile, when one has registered (the windows are
// painted, the saver's windows see their input). False when the time ran out, or at once
// when a window of the program has been asked to close.
bool WaitAnswering(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                   const std::function<bool()>& ready,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds::max());
// Any thread: whether a window of the program has been asked to close.
bool ClosingRequested();

// What the user interface supplies. Begin and End bracket a stretch of Answer calls.
struct AnsweringUi {
  bool (*closing)();
  void (*begin)();
  void (*answer)();
  void (*end)();
};
void SetAnsweringUi(const AnsweringUi* ui);
