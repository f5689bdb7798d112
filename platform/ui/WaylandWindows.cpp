/*
 * Publishes Qt's Wayland display and primary-screen size to the window system, and records for
 * each known native widget where it lies on its top-level window's surface. NoteWindow and
 * WithdrawSurfaces both walk the widget tree depth-first, a widget before its children;
 * withdrawing keeps an entry's last geometry and only clears its surface.
 */
#include "WaylandWindows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include "windowsystem.h"

namespace wayland {
namespace {

// Null before the Qt application exists, so callers return early.
QPlatformNativeInterface* Native() { return qGuiApp ? QGuiApplication::platformNativeInterface() : nullptr; }

// Every native widget of the window, the window first.
template <class Visit>
void ForNativeWidgets(QWidget* widget, Visit visit) {
  if (!widget) return;
  // A widget without a native id is skipped, but its children are still visited.
  if (widget->internalWinId()) visit(widget);
  for (QObject* child : widget->children())
    if (child->isWidgetType()) ForNativeWidgets(static_cast<QWidget*>(child), visit);
}

}  // namespace

void PublishQtDisplay() {
  QPlatformNativeInterface* native = Native();
  if (!native) return;
  const QScreen* primary = QGuiApplication::primaryScreen();
  // With no primary screen, QSize() publishes -1 by -1.
  const QSize size = primary ? primary->size() : QSize();
  PublishWaylandDisplay(static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")), size.width(),
                        size.height());
}

void NoteWindow(QWidget* widget) {
  QPlatformNativeInterface* native = Native();
  if (!OnWayland() || !native) return;
  ForNativeWidgets(widget, [native](QWidget* w) {
    if (!WaylandWindowKnown(w->internalWinId())) return;
    // Qt draws the widgets of a window, its native children too, into the top-level window's
    // surface (after the frame it may draw around them).
    WaylandWindow window;
    QWindow* handle = w->window()->windowHandle();
    // Hidden, or without a window handle: the surface and position keep WaylandWindow's defaults.
    if (handle && w->isVisible()) {
      window.surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", handle));
      const QPoint origin = w->mapTo(w->window(), QPoint(0, 0));
      // For example, a child at (10, 20) in a window with left and top margins of 4 and 30 gets
      // (14, 50).
      window.x = origin.x() + handle->frameMargins().left();
      window.y = origin.y() + handle->frameMargins().top();
    }
    window.width = w->width();
    window.height = w->height();
    if (const QWidget* parent = w->isWindow() ? nullptr : w->nativeParentWidget()) window.parent = parent->internalWinId();
    NoteWaylandWindow(w->internalWinId(), window);
  });
}

void WithdrawSurfaces(QWidget* widget) {
  if (!OnWayland()) return;
  ForNativeWidgets(widget, [](QWidget* w) {
    WaylandWindow hidden;
    // Starts from the last noted entry, if any, so size and parent survive.
    WithWaylandWindow(w->internalWinId(), [&hidden](const WaylandWindow& shown) { hidden = shown; });
    hidden.surface = nullptr;
    // Unknown ids are not added.
    if (WaylandWindowKnown(w->internalWinId())) NoteWaylandWindow(w->internalWinId(), hidden);
  });
}

}  // namespace wayland
