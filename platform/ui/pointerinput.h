// Moves of the pointer that pointing devices made: a mouse, a touchpad, a tablet, or a device
// that a remote desktop or xdotool drives through XTEST. The X server moving the pointer by
// itself (a monitor switched off from under it, the screen shrinking), a program warping it
// and a window moving under a resting pointer make none.
#pragma once

#include <optional>

#include "wintypes.h"

// How many such moves there were since the first call (UI thread). A move is counted before
// the pointer's messages that it brings. nullopt where the X server cannot tell (no X input
// extension 2, or no X11 connection): every change of the pointer's position is then a move.
std::optional<DWORD> GetPointerDeviceMoves();
