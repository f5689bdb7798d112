// Contexts that wait for the next device, with the objects the last one built in them: a
// device that goes leaves its context here, and the next device on a window of the same visual
// takes it instead of making one (a movie that fails to open then costs two X round trips).
// Any thread.
#pragma once

#include "GlShaders.h"
#include "GlxConfig.h"

struct IdleContext {
  GLXContext context;
  VisualID visual;
  int screen;
  // The window it drew into last (None: the warm-up's, which drew into none), and that
  // window's size.
  GLXDrawable drawable;
  unsigned width;
  unsigned height;
  GlContextObjects objects;
};

namespace gl_context_pool {
// The waiting context of this visual and screen, taken out of the pool; false when none waits.
bool Take(VisualID visual, int screen, IdleContext* taken);
// Keeps the context, destroying the one that waited longest when the pool is full.
void Put(const IdleContext& idle);
// Keeps the context when the pool has room; false when it has none (the caller keeps it).
bool Offer(const IdleContext& idle);
// Destroys every waiting context.
void Clear();
}  // namespace gl_context_pool
