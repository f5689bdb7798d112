/*
 * Runs jobs one at a time on a single thread that is kept once made. Start waits out the previous
 * job, makes the thread on first use and hands the job over in job_. Loop runs it outside mutex_
 * and then clears job_; Wait and the destructor wait for that before quit_ ends Loop.
 */
#include "helperthread.h"

#include <system_error>

HelperThread::~HelperThread() {
  Wait();
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool HelperThread::Start(std::function<void()> job) {
  Wait();
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&HelperThread::Loop, this);
    } catch (const std::system_error&) {
      return false;
    }
  }
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
  }
  changed_.notify_all();
  return true;
}

void HelperThread::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !job_; });
}

void HelperThread::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return quit_ || job_; });
    if (quit_) return;
    lock.unlock();
    job_();
    lock.lock();
    job_ = nullptr;
    changed_.notify_all();
  }
}
