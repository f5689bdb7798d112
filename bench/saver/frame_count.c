/* Counts the frames drawn into the mapped top-level window of the given geometry over the
   given seconds: the X Damage extension reports every drawing into it, and the drawings of
   one frame come within a few milliseconds of each other, frames further apart. Prints the
   count (-1 when no such window shows up within 10 s).
     frame_count <seconds> <width> <height> <x> <y> */
#define _DEFAULT_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "watch.h"

static Window find_window(Display* d, int w, int h, int x, int y) {
  Window root = DefaultRootWindow(d), parent, *children = NULL, found = 0;
  unsigned n = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width == w && a.height == h &&
        a.x == x && a.y == y)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: frame_count <seconds> <width> <height> <x> <y>\n");
    return 2;
  }
  const double seconds = atof(argv[1]);
  const int w = atoi(argv[2]), h = atoi(argv[3]), x = atoi(argv[4]), y = atoi(argv[5]);
  Display* d = XOpenDisplay(NULL);
  int event_base = 0, error_base = 0;
  if (!d || !XDamageQueryExtension(d, &event_base, &error_base)) return 1;
  Window window = 0;
  for (double start = now_ms(); !window && now_ms() - start < 10000; usleep(50000)) window = find_window(d, w, h, x, y);
  if (!window) {
    printf("-1\n");
    return 0;
  }
  XDamageCreate(d, window, XDamageReportRawRectangles);
  XSync(d, False);
  long frames = 0;
  double last = -1e9;
  const double end = now_ms() + seconds * 1000.0;
  while (now_ms() < end) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != event_base + XDamageNotify) continue;
      const double t = now_ms();
      if (t - last > 4.0) ++frames;
      last = t;
    }
    usleep(500);
  }
  printf("%ld\n", frames);
  XCloseDisplay(d);
  return 0;
}
