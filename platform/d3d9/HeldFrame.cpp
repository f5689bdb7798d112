/*
 * The deferred show holds its own copy of the shared link, so the gone flag outlives the device.
 */
#include "HeldFrame.h"

#include <utility>

#include "windowdrawn.h"

bool HeldFrame::ShowWhenDialogDrawn(std::uint64_t window, std::function<void()> show) {
  // (the link names the wait: one per device)
  return DeferUntilWindowDrawn(window, link_.get(), [link = link_, show = std::move(show)] {
    std::lock_guard lock(link->mutex);
    if (!link->gone) show();
  });
}

void HeldFrame::DeviceGone() {
  // Taking the mutex waits out a show under way.
  std::lock_guard lock(link_->mutex);
  link_->gone = true;
}
