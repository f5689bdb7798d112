// The X server copies what one window shows into another, stretched over it: a device's last
// presented frame shown in a second window without drawing it again. Any thread (the shared
// connection keeps the order: a swap sent before is copied).
#pragma once

#include <cstdint>

// False when either window is gone, they are of different depths, or the sizes differ and the
// server has no RENDER extension to scale with: nothing is copied then. Errors of a window that
// goes meanwhile are dropped, never reported.
bool CopyWindowPicture(std::uint64_t from, std::uint64_t to);
