// Shared by the ui suites: a window of another program (a host's), as a parent.
#pragma once

#include <cstdint>

#include "wintypes.h"

// Xlib's names stay out of this header: its macros clash with Qt's.
struct _XDisplay;

// A plain X11 window on a connection of its own, as another program would make it.
class ForeignWindow {
 public:
  ForeignWindow(int w, int h);
  ~ForeignWindow();
  ForeignWindow(const ForeignWindow&) = delete;
  ForeignWindow& operator=(const ForeignWindow&) = delete;
  void Destroy();
  HWND hwnd() const { return HwndFromId(window_); }
  // The X11 parent of a window.
  std::uint64_t parentOf(std::uint64_t child) const;

 private:
  _XDisplay* display_;
  std::uint64_t window_;
};
