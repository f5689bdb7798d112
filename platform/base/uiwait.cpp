/*
 * Keeps the registered AnsweringUi in an atomic so that any thread may read it, and implements
 * WaitAnswering. With no UI able to answer it is a plain condition wait. Otherwise it waits
 * quietly for a moment, then calls begin, alternates answer calls with 5 ms waits until ready,
 * closing or the deadline, and ends with end.
 */
#include "uiwait.h"

#include <atomic>

namespace {
std::atomic<const AnsweringUi*> g_ui{nullptr};
// A wait this short is a plain one: the windows never notice it.
constexpr std::chrono::milliseconds kQuiet{30};
constexpr std::chrono::milliseconds kAnswerTick{5};
}  // namespace

void SetAnsweringUi(const AnsweringUi* ui) { g_ui.store(ui); }

bool UiClosing() {
  const AnsweringUi* ui = g_ui.load();
  return ui && ui->closing();
}

WaitResult WaitAnswering(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                         const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto deadline = timeout == std::chrono::milliseconds::max() ? Clock::time_point::max() : start + timeout;
  const AnsweringUi* ui = g_ui.load();
  if (ui && ui->closing()) return WaitResult::Closing;
  if (!ui || !ui->canAnswer()) {
    if (deadline == Clock::time_point::max()) {
      changed.wait(lock, ready);
      return WaitResult::Ready;
    }
    return changed.wait_until(lock, deadline, ready) ? WaitResult::Ready : WaitResult::TimedOut;
  }
  // A wait that is satisfied within kQuiet never calls begin, answer or end.
  if (changed.wait_until(lock, std::min(deadline, start + kQuiet), ready)) return WaitResult::Ready;
  WaitResult result = WaitResult::TimedOut;
  ui->begin();
  while (Clock::now() < deadline) {
    // The mutex is released while answering so that whoever makes ready() true can take it
    // meanwhile.
    lock.unlock();
    ui->answer();
    lock.lock();
    if (ui->closing()) {
      result = WaitResult::Closing;
      break;
    }
    if (changed.wait_until(lock, std::min(deadline, Clock::now() + kAnswerTick), ready)) {
      result = WaitResult::Ready;
      break;
    }
  }
  ui->end();
  // A deadline reached just as the condition became true still reports Ready.
  if (result == WaitResult::TimedOut && ready()) result = WaitResult::Ready;
  return result;
}
