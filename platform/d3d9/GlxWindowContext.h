// An OpenGL context drawing into one X11 window through GLX, on the process's shared
// connection. A closed one waits for the next device on a window of the same visual.
#pragma once

#include <cstdint>

#include "GlShaders.h"
#include "WindowContext.h"

// Xlib's names stay out of this header: its macros clash with the device's.
struct __GLXcontextRec;

class GlxWindowContext final : public WindowContext {
 public:
  ~GlxWindowContext() override;

  // False when there is no display or GLX, or the window is gone.
  bool Find(std::uint64_t window) override;
  // A context waiting for a window of this visual, else a new one (PrepareContext); false when
  // the visual has no GLX config.
  bool Open() override;

  // How many contexts were opened on the one StartGlWarmUp made (for the tests).
  static unsigned OpenedOnContextMadeAhead();
  // Destroys the waiting contexts, zeroes that count and lets StartGlWarmUp run again, so that
  // a test starts as a new process would (for the tests).
  static void ForgetIdleContexts();

  bool Software() const override { return software_; }
  // The answer to the geometry request sent at the last call, and a new request.
  bool CurrentSize(unsigned* width, unsigned* height) override;

  bool MakeCurrent() override;
  void Release() override;
  // The first frame has reached the X server when this returns; a later one is sent, and the
  // server has it once the next swap starts or the connection is synced.
  void SwapBuffers() override;

 private:
  void Close();

  __GLXcontextRec* context_ = nullptr;
  unsigned long visual_ = 0;
  int screen_ = 0;
  unsigned long drawable_ = 0;
  bool software_ = false;
  bool swapped_ = false;  // a frame was sent: the next swap waits for the server to have it
  unsigned sizeRequest_ = 0;  // sequence number of the geometry request not yet read (0: none)
};

// Size of the default screen of the display named by DISPLAY (on Wayland: of the primary
// screen); false without a display or GL on it.
bool QueryDefaultScreenSize(unsigned* width, unsigned* height);
