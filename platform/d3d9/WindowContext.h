// The device's OpenGL context on its window: the one piece of the device that knows the
// window system (GLX on X11, EGL on Wayland). Contexts outlive their devices: a closed one
// waits, with the objects its device built, for the next device.
#pragma once

#include <cstdint>
#include <memory>

#include "GlShaders.h"

class WindowContext {
 public:
  WindowContext() = default;
  virtual ~WindowContext() = default;
  WindowContext(const WindowContext&) = delete;
  WindowContext& operator=(const WindowContext&) = delete;

  // Looks the window up: false when the window system has no GL or the window is gone. Any
  // thread; once. Never waits for the GL driver.
  virtual bool Find(std::uint64_t window) = 0;
  // A GL 3.3 core context for the window found: one that waits (the one made ahead, waited for
  // while it is being made), else a new one made ready as the warm-up makes its own. Any
  // thread; once. False when the window is gone or no context can be made for it.
  virtual bool Open() = 0;

  // The device's objects in this context: built by an earlier device, by the warm-up, or when
  // Open made the context; null when they could not be built.
  GlContextObjects* Kept() { return hasKept_ ? &kept_ : nullptr; }
  // The device's objects stay with the context, which then waits for the next device when
  // this one goes. A context given nothing to keep goes with its device.
  void Keep(const GlContextObjects& objects) {
    kept_ = objects;
    hasKept_ = true;
  }

  // Whether the context draws with a rasteriser that runs on the CPU (known once Open ran).
  virtual bool Software() const = 0;
  // The window's client size when Find ran.
  unsigned Width() const { return width_; }
  unsigned Height() const { return height_; }
  // The window's size as lately known, never waiting for the window system (asked at one
  // present and read at the next where asking takes a round trip); false when there is no
  // answer yet. The caller serialises it with the swaps.
  virtual bool CurrentSize(unsigned* width, unsigned* height) = 0;

  // Binds the context to the calling thread / unbinds it. The caller serialises these.
  virtual bool MakeCurrent() = 0;
  virtual void Release() = 0;
  // Shows the back buffer (context current on the calling thread); never blocks for long
  // (the device keeps the time, not the display's refresh).
  virtual void SwapBuffers() = 0;

 protected:
  unsigned width_ = 0;
  unsigned height_ = 0;
  GlContextObjects kept_;
  bool hasKept_ = false;
};

// A context of the process's window system (GLX, or EGL on Wayland), not opened yet.
std::unique_ptr<WindowContext> MakeWindowContext();
