// An OpenGL context drawing into one X11 window through GLX, on the process's shared
// connection. Contexts outlive their devices: a closed one waits, with the objects its device
// built, for the next device on a window of the same visual.
#pragma once

#include <cstdint>

#include "GlShaders.h"

// Xlib's names stay out of this header: its macros clash with the device's.
struct __GLXcontextRec;

class GlxWindowContext {
 public:
  GlxWindowContext() = default;
  ~GlxWindowContext();
  GlxWindowContext(const GlxWindowContext&) = delete;
  GlxWindowContext& operator=(const GlxWindowContext&) = delete;

  // Looks the window up: false when there is no display or GLX, or the window is gone. Any
  // thread; once. Never waits for the GL driver.
  bool Find(std::uint64_t window);
  // A GL 3.3 core context for the window found: one that waits for a window of its visual (the
  // one made ahead, waited for while it is being made), else a new one, made ready as the
  // warm-up makes its own. Any thread; once. False when the window is gone or its visual has no
  // GLX config.
  bool Open();

  // The device's objects in this context: built by an earlier device, by the warm-up, or when
  // Open made the context (PrepareContext); null when they could not be built.
  GlContextObjects* Kept() { return hasKept_ ? &kept_ : nullptr; }
  // The device's objects stay with the context, which then waits for the next device when
  // this one goes. A context given nothing to keep goes with its device.
  void Keep(const GlContextObjects& objects) {
    kept_ = objects;
    hasKept_ = true;
  }

  // How many contexts were opened on the one StartGlWarmUp made (for the tests).
  static unsigned OpenedOnContextMadeAhead();
  // Destroys the waiting contexts, zeroes that count and lets StartGlWarmUp run again, so that
  // a test starts as a new process would (for the tests).
  static void ForgetIdleContexts();

  // Whether the context draws with a rasteriser that runs on the CPU (known once Open ran).
  bool Software() const { return software_; }

  // The window's client size when Find ran.
  unsigned Width() const { return width_; }
  unsigned Height() const { return height_; }

  // Binds the context to the calling thread / unbinds it. The caller serialises these.
  bool MakeCurrent();
  void Release();
  // Shows the back buffer (context current on the calling thread). The first frame has
  // reached the X server when this returns; a later one is sent, and the server has it once the
  // next swap starts or the connection is synced.
  void SwapBuffers();

 private:
  void Close();

  __GLXcontextRec* context_ = nullptr;
  unsigned long visual_ = 0;
  int screen_ = 0;
  GlContextObjects kept_;
  bool hasKept_ = false;
  unsigned long drawable_ = 0;
  unsigned width_ = 0;
  unsigned height_ = 0;
  bool software_ = false;
  bool swapped_ = false;  // a frame was sent: the next swap waits for the server to have it
};

// Size of the default screen of the display named by DISPLAY; false without a display.
bool QueryDefaultScreenSize(unsigned* width, unsigned* height);
