#include "WindowContext.h"

#include "GlxWindowContext.h"

std::unique_ptr<WindowContext> MakeWindowContext(HWND window) {
  auto glx = std::make_unique<GlxWindowContext>();
  if (!glx->Find(IdFromHwnd(window))) return nullptr;
  return glx;
}
