// Choosing a GLX config for a window's visual and making a GL 3.3 core context with it.
// Xlib's names come with this header: only the GLX sources include it, never the device's.
#pragma once

#include <epoxy/glx.h>
#include <xcb/xcb.h>

// Whether the display has GLX (asked once: it is there or not for the life of the connection).
bool HasGlx(Display* display);
// A rasteriser that runs on the CPU (the driver reports no acceleration). The config choice
// and the device's CPU frame path both go by this.
bool IsSoftwareRasteriser(Display* display, int screen);
// The number of the screen whose root is given, and the type of the visual on it; -1 when
// there is no such screen or visual.
int FindScreen(xcb_connection_t* connection, xcb_window_t root, xcb_visualid_t visual, xcb_visualtype_t* type);
// A context for windows of the visual (of the given depth) on the screen, and the config it was
// made with; null when the visual has no GLX config or the driver no core profile.
GLXContext CreateContext(Display* display, int screen, const xcb_visualtype_t& visual, int depth,
                         GLXFBConfig* chosen = nullptr);
