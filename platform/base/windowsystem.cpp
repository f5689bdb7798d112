/*
 * Holds process-wide window-system state. It keeps a plain Wayland flag set before threads start,
 * the published display and primary size in atomics, and a mutex-guarded map of Wayland windows
 * that the user-interface thread fills and any thread may read.
 */
#include "windowsystem.h"

#include <wayland-client.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {
bool g_wayland = false;
std::atomic<wl_display*> g_display{nullptr};
std::atomic<int> g_primaryWidth{0};
std::atomic<int> g_primaryHeight{0};

std::mutex g_mutex;
std::unordered_map<std::uint64_t, WaylandWindow>& Windows() {
  // Never deleted, so the map stays usable through static destruction at exit.
  static auto* windows = new std::unordered_map<std::uint64_t, WaylandWindow>;  // never freed
  return *windows;
}
}  // namespace

void UseWayland(bool wayland) { g_wayland = wayland; }

bool OnWayland() { return g_wayland; }

bool WaylandAnswers() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  wl_display_disconnect(display);
  return true;
}

void PublishWaylandDisplay(wl_display* display, int primaryWidth, int primaryHeight) {
  g_primaryWidth = primaryWidth;
  g_primaryHeight = primaryHeight;
  // The display is stored after the sizes, and WaylandPrimarySize reads it first, so a reader that
  // sees the display also sees both sizes.
  g_display = display;
}

wl_display* WaylandDisplay() { return g_display; }

bool WaylandPrimarySize(unsigned* width, unsigned* height) {
  if (!g_display || g_primaryWidth <= 0 || g_primaryHeight <= 0) return false;
  *width = static_cast<unsigned>(g_primaryWidth.load());
  *height = static_cast<unsigned>(g_primaryHeight.load());
  return true;
}

void NoteWaylandWindow(std::uint64_t id, const WaylandWindow& window) {
  std::lock_guard lock(g_mutex);
  Windows()[id] = window;
}

void WithdrawWaylandWindow(std::uint64_t id) {
  std::lock_guard lock(g_mutex);
  Windows().erase(id);
}

bool WaylandWindowKnown(std::uint64_t id) {
  std::lock_guard lock(g_mutex);
  return Windows().count(id) != 0;
}

bool WithWaylandWindow(std::uint64_t id, const std::function<void(const WaylandWindow&)>& use) {
  std::lock_guard lock(g_mutex);
  const auto it = Windows().find(id);
  if (it == Windows().end()) return false;
  use(it->second);
  return true;
}
