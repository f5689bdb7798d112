/*
 * Each object opens its own Xlib connection and makes one plain top-level window on it. XSync
 * after each change means the X server has applied it before the test looks.
 */
#include "ForeignWindow.h"

#include <X11/Xlib.h>

ForeignWindow::ForeignWindow(int w, int h) : display_(XOpenDisplay(nullptr)) {
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 30, 40, static_cast<unsigned>(w),
                                static_cast<unsigned>(h), 0, 0, 0);
  XMapWindow(display_, window_);
  XSync(display_, False);
}

ForeignWindow::~ForeignWindow() {
  Destroy();
  XCloseDisplay(display_);
}

void ForeignWindow::Destroy() {
  // A zero window_ marks it as already gone, so Destroy may run twice, once from the test and once
  // from the destructor.
  if (window_) XDestroyWindow(display_, window_);
  window_ = 0;
  XSync(display_, False);
}

std::uint64_t ForeignWindow::parentOf(std::uint64_t child) const {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display_, static_cast<Window>(child), &root, &parent, &children, &count);
  if (children) XFree(children);
  return parent;
}
