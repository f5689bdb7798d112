// A device's first frame inside a dialog that is shown but not drawn yet (see windowdrawn.h):
// the frame stays in the back buffer and is swapped once the dialog is drawn, unless the
// device drew again meanwhile or is gone by then. The wait holds a link to the device, not
// the device: a device that goes (its movie is gone) says so through the link first thing,
// and the frame is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class HeldFrame {
 public:
  HeldFrame() = default;
  HeldFrame(const HeldFrame&) = delete;
  HeldFrame& operator=(const HeldFrame&) = delete;

  // The frame in the back buffer is held back from now on. Device lock held.
  void Hold() { waiting_ = true; }
  // Drawing again, or swapping, drops it. Device lock held.
  void Drop() { waiting_ = false; }
  // Whether a held frame still waits in the back buffer. Device lock held.
  bool waiting() const { return waiting_; }

  // While the dialog around `window` is pending: leaves `show` to run once the dialog is drawn
  // (in place of a show left before) and returns true; otherwise false, and the frame is to be
  // shown now. `show` runs on the thread that marks the dialog drawn, never after DeviceGone.
  // Device lock not held (this may ask the X server).
  bool ShowWhenDialogDrawn(std::uint64_t window, std::function<void()> show);
  // The device goes: a show under way ends first, and none runs after. From the device's
  // destructor, before anything of the device is let go; device lock not held.
  void DeviceGone();

 private:
  struct Link {
    std::mutex mutex;
    bool gone = false;
  };

  std::shared_ptr<Link> link_ = std::make_shared<Link>();
  bool waiting_ = false;
};
