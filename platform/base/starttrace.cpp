#include "starttrace.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

double ClockMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// When the kernel started this process, on the boot clock (to the clock tick, 10 ms here).
double ProcessStartMs() {
  std::FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return ClockMs(CLOCK_BOOTTIME);
  char line[1024] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  // The command name may hold spaces: the start time is the 20th field after its closing
  // parenthesis.
  const char* p = read ? std::strrchr(line, ')') : nullptr;
  unsigned long long ticks = 0;
  if (!p || std::sscanf(p + 1, "%*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu", &ticks) != 1)
    return ClockMs(CLOCK_BOOTTIME);
  return static_cast<double>(ticks) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Trace {
  bool on = false;
  double startMs = 0;
  std::mutex mutex;
  std::vector<const char*> seen;
};

Trace& TheTrace() {
  static Trace* trace = [] {
    auto* t = new Trace;
    const char* value = std::getenv("OV_TRACE");
    t->on = value && *value && std::strcmp(value, "0") != 0;
    if (t->on) t->startMs = ProcessStartMs();
    return t;
  }();
  return *trace;
}

}  // namespace

void TraceStage(const char* stage) {
  Trace& trace = TheTrace();
  if (!trace.on) return;
  const double now = ClockMs(CLOCK_BOOTTIME);
  std::lock_guard lock(trace.mutex);
  for (const char* s : trace.seen)
    if (std::strcmp(s, stage) == 0) return;
  trace.seen.push_back(stage);
  std::fprintf(stderr, "ov-trace: %.1f %.1f %s\n", now - trace.startMs, ClockMs(CLOCK_PROCESS_CPUTIME_ID), stage);
}
