// An OpenGL context drawing through EGL on Wayland, on Qt's connection to the compositor.
// The window's own surface stays Qt's (it shows what the drawing contexts drew); the context
// draws on a surface of its own, a sub-surface over the window's client area that lets the
// input through to the window. The sub-surface goes with the context's device; the context waits
// for the next device.
#pragma once

#include <cstdint>

#include "GlShaders.h"
#include "WindowContext.h"

struct wl_egl_window;
struct wl_subsurface;
struct wl_surface;

class EglWindowContext final : public WindowContext {
 public:
  EglWindowContext() = default;
  ~EglWindowContext() override;
  EglWindowContext(const EglWindowContext&) = delete;
  EglWindowContext& operator=(const EglWindowContext&) = delete;

  // Looks the window up: false when there is no EGL on Qt's connection or the window is not
  // ours. Once. Never waits for the GL driver.
  bool Find(std::uint64_t window);

  unsigned Width() const override { return width_; }
  unsigned Height() const override { return height_; }
  // A context that waits (the warm-up's, or a device's that went), else a new one made ready as
  // the warm-up's is, and the context's surface. The surface becomes the window's sub-surface
  // once the window has a surface (a window not shown yet has none: frames drawn until then
  // are not shown, as in an unmapped window).
  bool Open() override;

  bool Software() const override;
  GlContextObjects* Kept() override { return hasKept_ ? &kept_ : nullptr; }
  void Keep(const GlContextObjects& objects) override {
    kept_ = objects;
    hasKept_ = true;
  }
  // The size the user-interface thread last published; the sub-surface's buffers follow it.
  bool CurrentSize(unsigned* width, unsigned* height) override;

  bool MakeCurrent() override;
  void Release() override;
  // With a swap interval of 0 the swap never waits for the compositor's frame callbacks (a
  // hidden surface gets none).
  void SwapBuffers() override;
  // Whether the user-interface thread still has the window on record.
  bool WindowExists() override;

 private:
  // Makes the surface the window's sub-surface when the window has a surface (again on a new
  // surface of the window). Any thread.
  void PlaceOnWindow();
  void Close();

  std::uint64_t window_ = 0;
  unsigned width_ = 0;  // the window's client size when it was found
  unsigned height_ = 0;
  GlContextObjects kept_;
  bool hasKept_ = false;
  void* context_ = nullptr;  // EGLContext
  void* surface_ = nullptr;  // EGLSurface, once made
  wl_surface* own_ = nullptr;
  wl_subsurface* subsurface_ = nullptr;
  wl_surface* parent_ = nullptr;  // the window's surface the sub-surface is on
  int x_ = 0;                     // and where on it
  int y_ = 0;
  wl_egl_window* native_ = nullptr;
  int bufferWidth_ = 0;
  int bufferHeight_ = 0;
};

// The warm-up on Wayland: EGL set up on Qt's connection and a context made ready, left to
// wait for the first device. On the warm-up's thread.
void WarmUpEgl();
// Whether EGL for OpenGL can be had on Qt's connection (once it is published).
bool EglAvailable();
// Destroys the waiting EGL contexts (for the tests).
void ForgetIdleEglContexts();
