// The window context of X11: an OpenGL context drawing into one X11 window through GLX, on the
// process's shared connection. Contexts outlive their devices: a closed one waits, with the
// objects its device built, for the next device on a window of the same visual. The window's
// size follows the X server's ConfigureNotify events for it, read from the shared connection
// without a round trip.
#pragma once

#include <cstdint>

#include "WindowContext.h"

// Xlib's names stay out of this header: its macros clash with the device's.
struct __GLXcontextRec;

class GlxWindowContext final : public WindowContext {
 public:
  GlxWindowContext() = default;
  ~GlxWindowContext() override;
  GlxWindowContext(const GlxWindowContext&) = delete;
  GlxWindowContext& operator=(const GlxWindowContext&) = delete;

  // Looks the window up and starts following its size: false when there is no display or GLX,
  // or the window is gone. Once. Never waits for the GL driver.
  bool Find(std::uint64_t window);

  unsigned Width() const override { return width_; }
  unsigned Height() const override { return height_; }
  bool Open() override;
  bool Software() const override { return software_; }
  GlContextObjects* Kept() override { return hasKept_ ? &kept_ : nullptr; }
  void Keep(const GlContextObjects& objects) override {
    kept_ = objects;
    hasKept_ = true;
  }
  bool MakeCurrent() override;
  void Release() override;
  // The back buffer is the image the X server copies from: the last frame's copy is waited
  // for (XSync) before this frame is finished into it.
  void SwapBuffers() override;
  bool CurrentSize(unsigned* width, unsigned* height) override;
  bool WindowExists() override;

  // How many contexts were opened on the one StartGlWarmUp made (for the tests).
  static unsigned OpenedOnContextMadeAhead();
  // Destroys the waiting contexts, zeroes that count and lets StartGlWarmUp run again, so that
  // a test starts as a new process would (for the tests).
  static void ForgetIdleContexts();

 private:
  void Close();
  // Takes in the window's events that arrived (its size), without waiting for any.
  void TakeWindowEvents();

  __GLXcontextRec* context_ = nullptr;
  unsigned long visual_ = 0;
  int screen_ = 0;
  GlContextObjects kept_;
  bool hasKept_ = false;
  unsigned long drawable_ = 0;
  unsigned width_ = 0;
  unsigned height_ = 0;
  unsigned currentWidth_ = 0;   // as the last ConfigureNotify said (the size found before any)
  unsigned currentHeight_ = 0;
  bool software_ = false;
  bool swapped_ = false;  // a frame was sent: the next swap waits for the server to have it
};

// Size of the default screen of the display named by DISPLAY (on Wayland: of the primary
// screen); false without a display or GL on it.
bool QueryDefaultScreenSize(unsigned* width, unsigned* height);
