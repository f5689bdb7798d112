// Backend: whether anybody can see the display, as the display server says. The one seam
// between the program's power notifications (powersetting.h) and the server; UI thread only.
#pragma once

#include <memory>
#include <optional>

enum class DisplayPower { On, Standby, Suspend, Off };

class DisplayPowerSource {
 public:
  virtual ~DisplayPowerSource() = default;
  // The state now; nullopt when the server does not say (no DPMS extension on it, as on every
  // server without a GPU: Xvfb, Xephyr, Xorg's dummy driver). Cheap enough to ask every second.
  virtual std::optional<DisplayPower> Query() = 0;
};

// The X server's DPMS extension on the process's shared connection: the source the program
// uses. (A Wayland compositor's output power protocol would be a second one.)
std::unique_ptr<DisplayPowerSource> MakeDpmsPowerSource();

// Tests: the source asked from now on, in place of the server's; null gives the server's back.
void SetDisplayPowerSourceForTesting(std::unique_ptr<DisplayPowerSource> source);
