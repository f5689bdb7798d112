// Backend: what the device layer needs of our windows on Wayland, published from Qt (see
// windowsystem.h). User-interface thread; each does nothing on X11.
#pragma once

class QWidget;

namespace wayland {

// Publishes Qt's connection to the compositor (once the Qt application is made).
void PublishQtDisplay();
// Publishes the window's surface and size (none while it has no surface), and those of its
// native children, for those of them that are our windows (uihost::Register notes them).
void NoteWindow(QWidget* widget);
// Before the window and its native children are hidden: their surfaces are withdrawn, since Qt
// destroys a hidden window's surface.
void WithdrawSurfaces(QWidget* widget);

}  // namespace wayland
