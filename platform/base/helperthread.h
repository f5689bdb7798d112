// A thread kept to run one job at a time beside the thread that owns it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class HelperThread {
 public:
  HelperThread() = default;
  // Waits for the job, then ends the thread.
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Owner: runs the job on the helper (made at the first job and kept); false, with nothing
  // run, when no thread can be had. A job started before is waited for first.
  bool Start(std::function<void()> job);
  // Owner: returns when the job started last is done.
  void Wait();

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;  // guarded by mutex_: set until done
  bool quit_ = false;          // guarded by mutex_
  std::thread thread_;
};
