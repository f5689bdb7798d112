// Which window system the process's windows live on, and what the device layer needs to know
// of the windows on Wayland (where no window can be asked anything by its id).
#pragma once

#include <cstdint>
#include <functional>

struct wl_display;
struct wl_surface;

// Decided once in main before any thread starts; X11 unless told otherwise. On Wayland no X
// connection is ever opened (SharedXDisplay answers null).
void UseWayland(bool wayland);
bool OnWayland();
// Whether a Wayland compositor answers at WAYLAND_DISPLAY (a connection made and closed).
bool WaylandAnswers();

// Qt's connection to the compositor and the primary screen's size, published once the Qt
// application is made; null and false before. Any thread.
void PublishWaylandDisplay(wl_display* display, int primaryWidth, int primaryHeight);
wl_display* WaylandDisplay();
bool WaylandPrimarySize(unsigned* width, unsigned* height);

// The windows of this process on Wayland, by id. The user-interface thread notes a window
// when it is made (NoteWaylandWindow), its surface and size while it is shown (a surface goes
// with a hidden window: null then), and withdraws it before it goes. Any thread may look.
struct WaylandWindow {
  // Qt's surface that shows the window (a window inside another is drawn on the surface of
  // the top-level window around it); null while hidden
  wl_surface* surface = nullptr;
  int x = 0;  // where the window's client area is on that surface
  int y = 0;
  int width = 0;
  int height = 0;
  std::uint64_t parent = 0;  // the native window it is inside (0: a top-level window)
};
void NoteWaylandWindow(std::uint64_t id, const WaylandWindow& window);
void WithdrawWaylandWindow(std::uint64_t id);
bool WaylandWindowKnown(std::uint64_t id);
// Runs use with the window's state, under the lock that keeps its surface alive meanwhile (the
// user-interface thread withdraws a surface under it before Qt destroys it); false when the
// window is not known.
bool WithWaylandWindow(std::uint64_t id, const std::function<void(const WaylandWindow&)>& use);
