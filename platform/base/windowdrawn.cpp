/*
 * Keeps the set of pending windows and, for each owner, one callback parked on one of them.
 * DeferUntilWindowDrawn walks the window's chain of ancestors (published Wayland parents, or X
 * query_tree replies) and parks the callback on the first pending window it finds. MarkWindowDrawn
 * removes the window and runs every callback parked on it outside g_mutex.
 */
#include "windowdrawn.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

#include "windowsystem.h"
#include "x11display.h"

namespace {
struct Deferred {
  std::uint64_t pending;  // the window waited for
  std::function<void()> onDrawn;
};

std::mutex g_mutex;
std::set<std::uint64_t> g_pending;
std::map<const void*, Deferred> g_deferred;  // by owner

// The window and its ancestors below the root; only the window itself when the server cannot
// tell.
std::vector<std::uint64_t> WindowAndAncestors(std::uint64_t window) {
  std::vector<std::uint64_t> chain{window};
  if (OnWayland()) {
    // (the native parents as the user-interface thread published them)
    std::uint64_t parent = 0;
    // The chain stops at 64 entries, at an unknown window or at a parent of 0, so a cycle of
    // parents cannot loop forever.
    while (chain.size() < 64 && WithWaylandWindow(chain.back(), [&](const WaylandWindow& w) { parent = w.parent; }) &&
           parent != 0)
      chain.push_back(parent);
    return chain;
  }
  xcb_connection_t* connection = SharedXcbConnection();
  if (!connection || xcb_connection_has_error(connection)) return chain;
  for (;;) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, static_cast<xcb_window_t>(chain.back())), nullptr);
    // A failed query ends the chain with the windows found so far.
    if (!tree) return chain;
    const xcb_window_t parent = tree->parent, root = tree->root;
    std::free(tree);
    if (parent == XCB_NONE || parent == root) return chain;
    chain.push_back(parent);
  }
}
}  // namespace

void MarkWindowPending(std::uint64_t window) {
  std::lock_guard lock(g_mutex);
  g_pending.insert(window);
}

void MarkWindowDrawn(std::uint64_t window) {
  std::vector<std::function<void()>> run;
  {
    std::lock_guard lock(g_mutex);
    g_pending.erase(window);
    for (auto it = g_deferred.begin(); it != g_deferred.end();) {
      if (it->second.pending == window) {
        run.push_back(std::move(it->second.onDrawn));
        it = g_deferred.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Outside the lock: they take their owners' own locks.
  for (auto& f : run) f();
}

bool DeferUntilWindowDrawn(std::uint64_t window, const void* owner, std::function<void()> onDrawn) {
  {
    std::lock_guard lock(g_mutex);
    // The lock is dropped for the chain walk, which can make X round trips; the second pass checks
    // g_pending again under the lock.
    if (g_pending.empty()) return false;
  }
  const std::vector<std::uint64_t> chain = WindowAndAncestors(window);
  std::function<void()> replaced;  // let go outside the lock
  std::lock_guard lock(g_mutex);
  for (std::uint64_t w : chain) {
    if (!g_pending.count(w)) continue;
    Deferred& slot = g_deferred[owner];
    // The owner's earlier callback is moved into replaced, which is destroyed after the lock, so
    // its destructor runs unlocked.
    replaced = std::move(slot.onDrawn);
    slot = Deferred{w, std::move(onDrawn)};
    return true;
  }
  return false;
}
