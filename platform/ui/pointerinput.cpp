// The X input extension's raw motion events on Qt's connection. For each motion a device
// reports (the XTEST devices of remote desktops and xdotool included) the server sends a raw
// event, ahead of the pointer events that motion causes. When the pointer moves otherwise
// (the server putting it back on the screen after a monitor went or the screen shrank, or a
// program's XWarpPointer) the pointer events come alike, motion and crossing, but no raw event:
// only the raw events tell a device's move from the others.
#include "pointerinput.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

class RawMotionCounter final : public QAbstractNativeEventFilter {
 public:
  explicit RawMotionCounter(int opcode) : opcode_(opcode) {}

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC) return false;
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
    if (generic->extension != opcode_ || generic->event_type != XI_RawMotion) return false;
    ++moves;
    return true;  // Qt has no use for it
  }

  DWORD moves = 0;

 private:
  int opcode_;
};

// Selects the raw motion of every master pointer on the root window of Qt's connection, where
// the server delivers raw events whatever window the pointer is over.
RawMotionCounter* StartCounting() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return nullptr;
  int opcode = 0, firstEvent = 0, firstError = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError)) return nullptr;
  // Qt has announced its version on this connection already; asking for a later one is
  // allowed and answers with the version in force.
  int major = 2, minor = 4;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2) return nullptr;
  const Window root = DefaultRootWindow(display);
  // Added to what Qt may have selected there for the same devices.
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  int count = 0;
  if (XIEventMask* selected = XIGetSelectedEvents(display, root, &count)) {
    for (int i = 0; i < count; ++i) {
      if (selected[i].deviceid != XIAllMasterDevices) continue;
      for (int b = 0; b < selected[i].mask_len && b < static_cast<int>(sizeof bits); ++b) bits[b] |= selected[i].mask[b];
    }
    XFree(selected);
  }
  XISetMask(bits, XI_RawMotion);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  if (XISelectEvents(display, root, &mask, 1) != Success) return nullptr;
  XFlush(display);
  auto* counter = new RawMotionCounter(opcode);  // kept for the life of the process
  QCoreApplication::instance()->installNativeEventFilter(counter);
  return counter;
}

}  // namespace

std::optional<DWORD> GetPointerDeviceMoves() {
  static RawMotionCounter* const counter = StartCounting();
  if (!counter) return std::nullopt;
  return counter->moves;
}
