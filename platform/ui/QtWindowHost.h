// Backend: the Qt side of windows. Every function here runs on the user-interface thread
// unless it says otherwise.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QWidget>
#include <vector>

#include "wintypes.h"

class CWnd;
class QTimer;
class QWindow;

// A native widget that Qt never paints on X11: what the window shows comes from the drawing
// contexts (XPutImage) and from the GL device presenting into the same X window. On Wayland
// Qt paints what the drawing contexts drew (its canvas) and the device presents on a surface
// of its own above it.
class DrawingWidget : public QWidget {
 public:
  DrawingWidget(QWidget* parent, Qt::WindowFlags flags);
  QPaintEngine* paintEngine() const override { return nullptr; }

  // Wayland: keeps the area of the image (the client area's origin), shown at the next paint.
  void Draw(const QImage& image, const QRect& area);
  // Wayland, in the paint event: puts the canvas on the window.
  void PaintCanvas(const QRegion& region);
  // Inside the paint event (what is drawn then needs no further update).
  void SetPainting(bool painting) { painting_ = painting; }

 private:
  QImage canvas_;
  bool painting_ = false;
};

// Turns one widget's events into the messages of its CWnd. A child of the widget.
class WindowBinding : public QObject {
 public:
  // foreignParent: the X11 id of a foreign parent window to watch (0 when none).
  WindowBinding(CWnd* wnd, QWidget* widget, std::uint64_t foreignParent, QWindow* foreignWindow);
  ~WindowBinding() override;

  // Sends WM_SIZE when the client size differs from the last one sent (always with force).
  void SendSize(bool force);
  // Whether WM_PAINT should erase first; clears the request.
  bool TakeErase();
  void RequestErase(bool erase) { erase_ = erase_ || erase; }
  // Cuts the link before the window goes: no further message reaches the CWnd.
  void Unbind();

  static WindowBinding* Of(const QWidget* widget);
  // Inside a window of another program (a host's preview).
  bool Hosted() const { return foreignParent_ != 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WatchForeignParent();
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
  void SendMouse(UINT message, QPointF position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

  CWnd* wnd_;
  QWidget* widget_;
  QSize lastSize_{-1, -1};
  bool erase_ = true;
  std::uint64_t foreignParent_;
  QWindow* foreignWindow_;
  QTimer* watch_ = nullptr;
  bool drawing_ = false;  // a DrawingWidget: its events end here
};

namespace uihost {

// The windows of this process by handle.
void Register(HWND hWnd, CWnd* wnd);
void Unregister(HWND hWnd);
CWnd* Lookup(HWND hWnd);
// Every window of ours (only the top-level ones with topLevelOnly), in no particular order.
std::vector<HWND> Handles(bool topLevelOnly);
// Any thread.
bool IsOurs(HWND hWnd);
// Any thread: queues a message for the window; false when the window is not ours.
bool Post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the quit message.
void PostQuit(int code);
// Queues the message for every top-level window of ours; returns how many there were.
int PostToTopLevel(UINT message, WPARAM wParam, LPARAM lParam);
// Once, with the Qt application made: a change of the screens posts WM_DISPLAYCHANGE to every
// top-level window of ours (the connections live as long as context).
void WatchDisplays(QObject* context);
// Once, with the Qt application made: SIGTERM, SIGINT and SIGHUP from then on close every
// top-level window from the loop (the quit message when there is none).
void CatchEndSignals();
// Window timers: WM_TIMER with the id every elapse milliseconds while the window is ours.
bool SetTimer(HWND hWnd, UINT_PTR id, UINT elapse);
bool KillTimer(HWND hWnd, UINT_PTR id);
// A message from Qt for the window (a translated event of its widget, a dialog's button, the
// application-state broadcast): it runs now, unless a wait of the program holds it for after
// the program's call (WaitGate.h); 0 then.
LRESULT SendFromQt(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
// Sends WM_ACTIVATEAPP to every top-level window of ours.
void BroadcastActivateApp(bool active);
// The widget whose WM_SETCURSOR is being handled (target of SetCursor), or null.
QWidget* CursorTarget();
void SetCursorTarget(QWidget* widget);

// Windows' virtual-key code for a Qt key (0 when there is none).
UINT VirtualKeyFromQt(int key, std::uint32_t nativeVirtualKey);

}  // namespace uihost
