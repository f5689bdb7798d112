/*
 * Tries the Wayland, GNOME and X11 openers in that fixed order and returns the first non-null
 * source. Each refusal adds one line to tried when it is given; null when none opens.
 */
#include "IdleSource.h"

std::unique_ptr<IdleSource> OpenSessionIdleSource(IdleSource::Callback lost, std::string* tried) {
  using Opener = std::unique_ptr<IdleSource> (*)(IdleSource::Callback);
  struct Candidate {
    const char* name;
    Opener open;
  };
  static constexpr Candidate kCandidates[] = {
      {"the Wayland idle protocols", OpenWaylandIdleSource},
      {"GNOME's idle monitor", OpenMutterIdleSource},
      {"the X server's MIT-SCREEN-SAVER extension", OpenX11IdleSource},
  };
  for (const Candidate& candidate : kCandidates) {
    if (auto source = candidate.open(lost)) return source;
    if (tried) *tried += std::string("  not offered: ") + candidate.name + "\n";
  }
  return nullptr;
}
