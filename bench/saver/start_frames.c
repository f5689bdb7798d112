/* Watches the screen while a command plays a list of movies whose frames carry their number
   (start_frames_bench.sh makes them): a row of seven cells in the middle of the picture, six
   of them the number's bits (white is 1) and the last always white, read where the middle
   plane of a 3 x 3 grid on a 1920 x 1080 screen shows them (one row of pixels every half
   millisecond). Frames numbered 60 and up are the movie's tail. A number lower than the last
   one seen starts a new movie.
   For each movie, one line: "<numbers below 60 seen> <ms from its first number to its
   second>" (-1 when no second came). It stops after the given number of movies, or when
   the time is out, then ends the command.
     start_frames <seconds> <movies> <command> [args...] */
#define _DEFAULT_SOURCE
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

enum { CELLS = 7, HEAD = 60 };

static int bright(unsigned long p) { return ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) > 3 * 128; }

static void report(const char* seen, double first, double second) {
  int count = 0;
  for (int i = 0; i < HEAD; ++i) count += seen[i];
  printf("%d %.1f\n", count, second >= 0 ? second - first : -1.0);
  fflush(stdout);
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  double timeout = atof(argv[1]) * 1e3;
  int wanted = atoi(argv[2]);
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  Window root = DefaultRootWindow(d);
  /* The picture's cells are 120 pixels wide from x = 540 at y = 480..600; the middle plane shows
     the picture at a third of its size from (640, 360). */
  const int y = 360 + 540 / 3, x0 = 640 + (540 + 60) / 3, step = 40;
  double start = now_ms();
  pid_t pid = start_command(argv + 3);
  char seen[HEAD];
  memset(seen, 0, sizeof seen);
  int movies = 0, last = -1, numbers = 0;
  double first = -1, second = -1;
  while (now_ms() - start < timeout && movies < wanted) {
    XImage* row = XGetImage(d, root, x0, y, step * (CELLS - 1) + 1, 1, AllPlanes, ZPixmap);
    double t = now_ms();
    if (!row) continue;
    int code = 0;
    for (int k = 0; k < CELLS - 1; ++k) code |= bright(XGetPixel(row, step * k, 0)) << k;
    int valid = bright(XGetPixel(row, step * (CELLS - 1), 0));
    XDestroyImage(row);
    if (valid && code != last) {
      if (last >= 0 && code < last) {
        report(seen, first, second);
        ++movies;
        memset(seen, 0, sizeof seen);
        numbers = 0;
        first = second = -1;
      }
      if (code < HEAD) {
        seen[code] = 1;
        if (numbers == 0) first = t;
        if (numbers == 1) second = t;
        ++numbers;
      }
      last = code;
    }
    usleep(500);
  }
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
  return movies == wanted ? 0 : 1;
}
