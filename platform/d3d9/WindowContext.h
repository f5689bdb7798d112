// The GL context on one window, as the device sees it: the device draws through it and asks
// the window system nothing itself. One implementation per window system: GlxWindowContext on
// X11 (GLX on the window's X11 id), EglWindowContext on Wayland (EGL on a sub-surface of the
// window's surface), chosen by MakeWindowContext.
//
// Threads: a context belongs to one device. MakeWindowContext and the size getters run on the
// thread that makes the device; every other call comes from whichever thread calls the device,
// with the device's lock held, so that no two calls of one context ever overlap. Contexts of
// different devices are used from different threads at once.
#pragma once

#include <memory>

#include "GlShaders.h"
#include "wintypes.h"

class WindowContext {
 public:
  virtual ~WindowContext() = default;

  // The window's client size when the context was made (the back buffer's size by default).
  virtual unsigned Width() const = 0;
  virtual unsigned Height() const = 0;

  // Makes or takes the GL context (a GL 3.3 core profile) for the window: one that waits for a
  // window like this one with the device's objects built (the one made ahead by the GL
  // warm-up, waited for while it is being made; one a closed device left), else a new one
  // made ready as the warm-up makes its own. Once, at the device's first use. False when the
  // window is gone, it has no GL config, or the program is closing (uiwait.h).
  virtual bool Open() = 0;
  // Whether the context draws with a rasteriser that runs on the CPU (known once Open ran).
  virtual bool Software() const = 0;

  // The device's objects in this context: built by an earlier device, by the warm-up, or when
  // Open made the context; null when they could not be built.
  virtual GlContextObjects* Kept() = 0;
  // The device's objects stay with the context, which waits, when the device goes, for the
  // next device on a window like this one. A context given nothing to keep goes with its device.
  virtual void Keep(const GlContextObjects& objects) = 0;

  // Binds the context to the calling thread / unbinds it.
  virtual bool MakeCurrent() = 0;
  virtual void Release() = 0;
  // Shows the back buffer (context current on the calling thread). The first frame is on the
  // window when this returns; a later one is sent, and the window system has it once the next
  // swap starts.
  virtual void SwapBuffers() = 0;

  // The window's client size as last told by the window system, without asking it (no round
  // trip): changes it announced since the last call are taken in. False when it is not known.
  virtual bool CurrentSize(unsigned* width, unsigned* height) = 0;
  // Whether the window is still there (may ask the window system: for rare checks only).
  virtual bool WindowExists() = 0;
};

// The context for one of the program's windows, of the window system it is on; null when that
// system offers no GL, or the window is gone. Never waits for the GL driver.
std::unique_ptr<WindowContext> MakeWindowContext(HWND window);
