// The display's power state from the X server's DPMS extension.
#include "displaypower.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include "x11display.h"

namespace {

class DpmsPowerSource final : public DisplayPowerSource {
 public:
  std::optional<DisplayPower> Query() override {
    Display* display = SharedXDisplay();
    if (!display) return std::nullopt;
    // The extension is asked about once per source, on the first Query that finds a display;
    // present_ keeps the answer, so a server without DPMS is not asked again.
    if (!checked_) {
      int event = 0, error = 0;
      present_ = DPMSQueryExtension(display, &event, &error) && DPMSCapable(display);
      checked_ = true;
    }
    if (!present_) return std::nullopt;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (!DPMSInfo(display, &level, &enabled)) return std::nullopt;
    // With DPMS disabled the server never powers the display down.
    if (!enabled) return DisplayPower::On;
    // Any level but the three powered-down ones, DPMSModeOn included, reads as on.
    switch (level) {
      case DPMSModeStandby: return DisplayPower::Standby;
      case DPMSModeSuspend: return DisplayPower::Suspend;
      case DPMSModeOff: return DisplayPower::Off;
      default: return DisplayPower::On;
    }
  }

 private:
  // Set once the extension check has run; present_ means nothing before that.
  bool checked_ = false;
  bool present_ = false;
};

}  // namespace

std::unique_ptr<DisplayPowerSource> MakeDpmsPowerSource() { return std::make_unique<DpmsPowerSource>(); }
