/* A Wayland client that holds an idle inhibitor (zwp_idle_inhibit_manager_v1) on a shown
 * surface, as a video player does while it plays: a small grey toplevel. It prints
 * "inhibiting" once the compositor has the inhibitor; at the end of its standard input it
 * destroys the inhibitor (the movie has stopped; the window stays), prints "released", and
 * stays until it is killed.
 *   idle_inhibitor            (WAYLAND_DISPLAY names the compositor) */
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static struct zwp_idle_inhibit_manager_v1* inhibit_manager;
/* Set by surface_configure; main waits for it because a buffer may be attached only after the
   first configure is acknowledged. */
static int configured;

/* Binds version 1 of each needed interface, whatever version is advertised; main rejects the
   compositor if any of the four stays null after the first roundtrip. */
static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0)
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
  else if (strcmp(interface, wl_shm_interface.name) == 0)
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
    wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
  else if (strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
    inhibit_manager = wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  /* Answering every ping keeps the compositor from treating the client as unresponsive. */
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {ping};

static void surface_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
  (void)data;
  xdg_surface_ack_configure(surface, serial);
  configured = 1;
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

/* Fills a shared-memory XRGB8888 buffer with 0x80 in every byte, a mid grey; 200 by 150 gives a
   stride of 800 and a size of 120000 bytes. On a failed memfd, resize or map it returns NULL. */
static struct wl_buffer* grey_buffer(int width, int height) {
  const int stride = width * 4, size = stride * height;
  const int fd = memfd_create("idle-inhibitor", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return NULL;
  void* pixels = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return NULL;
  memset(pixels, 0x80, (size_t)size);
  /* The mapping is needed only to fill the pixels; the compositor reads them through the pool made
     from the fd. */
  munmap(pixels, (size_t)size);
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  struct wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "idle_inhibitor: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  /* One roundtrip delivers the full list of globals, so the check below sees every binding. */
  wl_display_roundtrip(display);
  if (!compositor || !shm || !wm_base || !inhibit_manager) {
    fprintf(stderr, "idle_inhibitor: the compositor lacks a global this needs\n");
    return 1;
  }
  xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
  struct wl_surface* surface = wl_compositor_create_surface(compositor);
  struct xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
  xdg_surface_add_listener(xdg, &surface_listener, NULL);
  struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
  xdg_toplevel_set_title(toplevel, "idle inhibitor");
  /* This first commit has no buffer; it asks the compositor for the initial configure. */
  wl_surface_commit(surface);
  /* Ends once configured or when dispatch fails. */
  while (!configured && wl_display_dispatch(display) >= 0) {
  }
  struct wl_buffer* buffer = grey_buffer(200, 150);
  if (!buffer) return 1;
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage(surface, 0, 0, 200, 150);
  wl_surface_commit(surface);
  /* The inhibitor is made after the surface has content, so it applies to a shown surface. */
  struct zwp_idle_inhibitor_v1* inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(inhibit_manager, surface);
  /* The roundtrip makes the compositor process the request before "inhibiting" is printed. */
  wl_display_roundtrip(display);
  printf("inhibiting\n");
  fflush(stdout);
  for (;;) {
    /* Standard input is watched only while the inhibitor lives; a negative fd makes poll ignore
       that entry, so afterwards only the display is waited on. */
    struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {inhibitor ? 0 : -1, POLLIN, 0}};
    wl_display_flush(display);
    if (poll(fds, 2, -1) < 0) continue;
    /* A failed dispatch, such as a closed connection, ends the client with status 0. */
    if (fds[0].revents && wl_display_dispatch(display) < 0) return 0;
    if (inhibitor && fds[1].revents) {
      char buffer[64];
      /* Input bytes are discarded; only end of file or a read error releases the inhibitor. */
      if (read(0, buffer, sizeof buffer) <= 0) {
        zwp_idle_inhibitor_v1_destroy(inhibitor);
        inhibitor = NULL;
        /* This makes the destroy reach the compositor before "released" is printed. */
        wl_display_roundtrip(display);
        printf("released\n");
        fflush(stdout);
      }
    }
  }
}
