// Start-up help for the device layer, called before the first window is made.
#pragma once

struct GlContextObjects;

// Starts loading the GL driver and building a context with the device's programs for the
// default screen's visual (on Wayland: for the windows' EGL config, once the Qt application
// has published its connection) on a thread of its own, so that the first device comes up
// sooner. Any thread, at most once; a device opened meanwhile waits for it.
void StartGlWarmUp();
// Waits for the warm-up, if one was started, to end. Called before the process exits: the
// driver's libraries must not be torn down under it.
void FinishGlWarmUp();

// For the device layer: waits until a warm-up started has left its context in the pool (at
// once when none was started). False when the program is closing (uiwait.h): the warm-up then
// finishes alone and the caller makes no context.
bool WaitForGlWarmUp();
// For the tests: finishes the warm-up, which may then be started again.
void RewindGlWarmUp();

// One small frame drawn as the scene draws its planes (a texture of the scene's format and
// filters on a strip the device's way) into what is bound, size x size, so that a rasteriser
// that makes code for each state makes it now rather than for the first movie frame. The
// device sets all of this state again.
void DrawWarmUpFrame(GlContextObjects& objects, int size);
