/*
 * Picks EglWindowContext on Wayland and GlxWindowContext otherwise; null when Find cannot locate
 * the window there.
 */
#include "WindowContext.h"

#include "EglWindowContext.h"
#include "GlxWindowContext.h"
#include "windowsystem.h"

std::unique_ptr<WindowContext> MakeWindowContext(HWND window) {
  if (OnWayland()) {
    auto egl = std::make_unique<EglWindowContext>();
    if (!egl->Find(IdFromHwnd(window))) return nullptr;
    return egl;
  }
  auto glx = std::make_unique<GlxWindowContext>();
  if (!glx->Find(IdFromHwnd(window))) return nullptr;
  return glx;
}
