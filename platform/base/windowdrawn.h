// Top-level windows shown but not drawn yet. A dialog is pending from its making until its own
// first drawing has reached the X server; a device inside it keeps its frames off the screen
// until then and shows the last one at that moment, so that a preview is seen with the dialog
// around it, never before it and never lost in a window that was not on the screen yet.
#pragma once

#include <cstdint>
#include <functional>

void MarkWindowPending(std::uint64_t window);
// Runs, on the calling thread, what waits for the window, then forgets it. Also when the
// window goes without ever being drawn (before it is destroyed).
void MarkWindowDrawn(std::uint64_t window);
// When the window or one around it is pending: keeps `onDrawn` (in place of what the same
// owner left before) to run once that one is drawn, and returns true. Otherwise false, at once
// and without asking the X server while nothing at all is pending. Any thread.
bool DeferUntilWindowDrawn(std::uint64_t window, const void* owner, std::function<void()> onDrawn);
