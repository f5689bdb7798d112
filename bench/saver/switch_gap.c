/* Watches the centre pixel of the screen (one pixel read every half millisecond, so the X
   server stays free for the program measured) while a command plays a list whose movies all
   end on a green frame, and reports each movie switch: the milliseconds from the green last
   frame of one movie to the first frame of the next (any other colour that is not black), and
   how long the point was black in between. One line per switch: "<gap ms> <black ms>".
   With 0 switches it prints the milliseconds from the start to the first frame instead.
     switch_gap <seconds> <switches> <command> [args...] */
#define _DEFAULT_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "watch.h"

enum { OTHER, GREEN, BLACK };

static int classify(unsigned long p) {
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  if (r + g + b < 40) return BLACK;
  if (g > 150 && r < 80 && b < 80) return GREEN;
  return OTHER;
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  double timeout = atof(argv[1]) * 1e3;
  int wanted = atoi(argv[2]);
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  Window root = DefaultRootWindow(d);
  int x = DisplayWidth(d, DefaultScreen(d)) / 2, y = DisplayHeight(d, DefaultScreen(d)) / 2;
  double start = now_ms();
  pid_t pid = start_command(argv + 3);
  int last = OTHER, switches = 0;
  double green = -1, blackSince = -1, black = 0;
  while (now_ms() - start < timeout && (wanted == 0 || switches < wanted)) {
    XImage* img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) continue;
    int c = classify(XGetPixel(img, 0, 0));
    XDestroyImage(img);
    double t = now_ms();
    if (wanted == 0 && c != BLACK) {
      printf("%.1f\n", t - start);
      break;
    }
    if (c == GREEN && last != GREEN) {
      green = t;
      black = 0;
      blackSince = -1;
    } else if (c == BLACK && last != BLACK && green >= 0) {
      blackSince = t;
    } else if (c == OTHER && green >= 0) {
      if (blackSince >= 0) black += t - blackSince;
      printf("%.1f %.1f\n", t - green, black);
      fflush(stdout);
      ++switches;
      green = -1;
      blackSince = -1;
    }
    if (c != BLACK && blackSince >= 0 && green >= 0) {
      black += t - blackSince;
      blackSince = -1;
    }
    last = c;
    usleep(500);
  }
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
  return wanted == 0 || switches == wanted ? 0 : 1;
}
