/* Starts a command and reports, from the screen's pixels, the milliseconds until the screen
   first changes: a grid of 32 x 18 points on the root window is read before the start and
   then again every millisecond. Prints the time; ends the command afterwards.
   With -p it goes on until a moving test pattern (many saturated colours of several hues, as
   ffmpeg's testsrc2 has) shows, however small, where the screen first changed (every fourth
   look: anywhere on the screen), and prints both times:
   "<first change> <pattern>" (a window that shows the pattern in a part of itself).
     first_change [-p] <timeout-seconds> <command> [args...] */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "watch.h"

enum { GX = 32, GY = 18 };

/* Only the rows of the grid are read: a whole screen a millisecond would itself keep the
   X server and a core busy, and slow down the program being timed. */
static void sample(Display* d, Window root, int w, int h, unsigned long* out) {
  for (int y = 0; y < GY; ++y) {
    XImage* row = XGetImage(d, root, 0, (2 * y + 1) * h / (2 * GY), (unsigned)w, 1, AllPlanes, ZPixmap);
    for (int x = 0; x < GX; ++x) out[y * GX + x] = row ? XGetPixel(row, (2 * x + 1) * w / (2 * GX), 0) : 0;
    if (row) XDestroyImage(row);
  }
}

/* Saturated colours among the pixels that differ from before, by hue in six classes (red,
   yellow, green, cyan, blue, magenta): the pattern is there when four classes have some. A
   window's own accent colour is one hue. */
/* A pixel of a screen image: read in place when it is 32 bits a pixel (XGetPixel is slow enough
   on a whole screen to blur the time found by tens of milliseconds). */
static unsigned long pixel_at(const XImage* img, int x, int y) {
  if (img->bits_per_pixel == 32 && img->byte_order == LSBFirst)
    return ((const unsigned int*)(const void*)(img->data + (long)y * img->bytes_per_line))[x] &
           (img->depth < 32 ? (1UL << img->depth) - 1 : 0xFFFFFFFFUL);
  return XGetPixel((XImage*)img, x, y);
}

/* now is the part of the screen at (ox, oy); before the whole screen. */
static int shows_pattern(const XImage* before, const XImage* now, int ox, int oy) {
  int classes[6] = {0};
  for (int y = 0; y < now->height; y += 2)
    for (int x = 0; x < now->width; x += 2) {
      unsigned long p = pixel_at(now, x, y);
      if (p == pixel_at(before, ox + x, oy + y)) continue;
      int r = (int)(p >> 16 & 0xFF), g = (int)(p >> 8 & 0xFF), b = (int)(p & 0xFF);
      int hi = r > g ? (r > b ? r : b) : (g > b ? g : b), lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
      if (hi - lo < 128) continue;
      int c = hi - lo, hue; /* degrees */
      if (hi == r) hue = (60 * (g - b) / c + 360) % 360;
      else if (hi == g) hue = 60 * (b - r) / c + 120;
      else hue = 60 * (r - g) / c + 240;
      hue = (hue + 30) / 60 % 6;
      classes[hue]++;
    }
  int found = 0;
  for (int i = 0; i < 6; ++i) found += classes[i] >= 16;
  return found >= 4;
}

int main(int argc, char** argv) {
  int pattern = argc > 1 && strcmp(argv[1], "-p") == 0;
  argc -= pattern;
  argv += pattern;
  if (argc < 3) return 2;
  double timeout = atof(argv[1]) * 1e3;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  Window root = DefaultRootWindow(d);
  int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  unsigned long before[GX * GY], current[GX * GY];
  sample(d, root, w, h, before);
  XImage* blank = pattern ? XGetImage(d, root, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap) : NULL;
  double start = now_ms();
  pid_t pid = start_command(argv + 2);
  double found = -1;
  const struct timespec pause = {0, 1000000};
  while (now_ms() - start < timeout) {
    nanosleep(&pause, NULL);
    sample(d, root, w, h, current);
    int changed = 0;
    for (int i = 0; i < GX * GY; ++i) changed += current[i] != before[i];
    /* A frame changes many points at once; a window's black fill alone is not a frame. */
    int lit = 0;
    for (int i = 0; i < GX * GY; ++i) lit += (current[i] & 0xFFFFFF) != 0 && current[i] != before[i];
    if (changed > 0 && lit > GX * GY / 50) {
      found = now_ms() - start;
      break;
    }
  }
  /* The pattern is looked for where the screen changed first (the grid cells around the points
     that changed), reading only that part: a whole screen takes this server tens of
     milliseconds to give. Every fourth look takes the whole screen. */
  int x0 = GX, y0 = GY, x1 = -1, y1 = -1;
  for (int i = 0; i < GX * GY; ++i)
    if (current[i] != before[i]) {
      int gx = i % GX, gy = i / GX;
      x0 = gx < x0 ? gx : x0, y0 = gy < y0 ? gy : y0, x1 = gx > x1 ? gx : x1, y1 = gy > y1 ? gy : y1;
    }
  int ax = x0 > 0 ? (x0 - 1) * w / GX : 0, ay = y0 > 0 ? (y0 - 1) * h / GY : 0;
  int bx = x1 + 2 < GX ? (x1 + 2) * w / GX : w, by = y1 + 2 < GY ? (y1 + 2) * h / GY : h;
  double shown = -1;
  for (int look = 1; blank && found >= 0 && now_ms() - start < timeout; ++look) {
    int whole = look % 4 == 0 || x1 < 0;
    int ox = whole ? 0 : ax, oy = whole ? 0 : ay;
    unsigned iw = (unsigned)(whole ? w : bx - ax), ih = (unsigned)(whole ? h : by - ay);
    XImage* img = XGetImage(d, root, ox, oy, iw, ih, AllPlanes, ZPixmap);
    if (!img) break;
    int yes = shows_pattern(blank, img, ox, oy);
    XDestroyImage(img);
    if (yes) {
      shown = now_ms() - start;
      break;
    }
  }
  if (blank) XDestroyImage(blank);
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
  if (pattern)
    printf("%.1f %.1f\n", found, shown);
  else
    printf("%.1f\n", found);
  XCloseDisplay(d);
  return found < 0 || (pattern && shown < 0);
}
