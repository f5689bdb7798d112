// CWnd: creation, destruction, geometry and message dispatch over the Qt backend.
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <unordered_map>

#include "QtWindowHost.h"
#include "WaylandWindows.h"
#include "X11Windows.h"
#include "afxwin.h"
#include "starttrace.h"
#include "windowsystem.h"
#include "wndclass.h"

// Root of the runtime-class chain: with no base, every IsDerivedFrom walk ends here.
const CRuntimeClass CObject::classCObject = {"CObject", nullptr};
const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

// Walks this class and then its bases through m_pBaseClass; a class counts as derived from itself.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
    if (c == base) return true;
  }
  return false;
}

IMPLEMENT_DYNAMIC(CWnd, CObject)

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  // A single terminating entry (message 0) and no base map: a plain CWnd handles nothing through
  // its map, so every message falls to DefWindowProc.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

namespace {
// The monitor a top-level window of exactly this rectangle covers; null when none.
QScreen* ScreenCovered(const QRect& rect) {
  // Only an exact match counts: a 1920x1080 rectangle at (0,0) matches a monitor of that geometry,
  // but one a pixel narrower or shifted matches none.
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry() == rect) return screen;
  }
  return nullptr;
}

// A window covering a monitor is shown full screen on it. With several monitors the window
// manager is bypassed: a compositor puts a full-screen window on the output that has the
// focus, whichever monitor it was made for.
void ShowCovering(QWidget* widget, QScreen* screen) {
  // The screen is set before showing, so the full-screen state or the bypassing geometry lands on
  // that monitor.
  widget->windowHandle()->setScreen(screen);
  // A window bypassing the window manager cannot be made full screen by it, so it is given the
  // monitor's rectangle and shown plainly.
  if (widget->windowFlags() & Qt::BypassWindowManagerHint) {
    widget->setGeometry(screen->geometry());
    widget->show();
  } else {
    widget->showFullScreen();
  }
}

// A window bypassing the window manager gets no keyboard focus from it (a compositor's
// Xwayland even takes back a focus it did not give): the keyboard is grabbed for one of the
// covering windows, the first shown as long as it is there.
bool IsCoveringWindow(const QWidget* widget) {
  // Only top-level drawing widgets that bypass the window manager and still take input count; a
  // window embedded in a foreign window is transparent for input and left out.
  const Qt::WindowFlags flags = widget->windowFlags();
  return widget->isWindow() && (flags & Qt::BypassWindowManagerHint) && !(flags & Qt::WindowTransparentForInput) &&
         dynamic_cast<const DrawingWidget*>(widget);
}
// The server refuses a grab while another client holds one, or before the window is viewable:
// asked again until it is held, for as long as the window is the grabber.
void HoldKeyboardGrab(QPointer<QWidget> widget) {
  // Stops once the widget is deleted (the QPointer turns null), is no longer the grabber, or has
  // no native window.
  if (!widget || QWidget::keyboardGrabber() != widget || !widget->windowHandle()) return;
  if (widget->windowHandle()->setKeyboardGrabEnabled(true)) return;
  // Retries every 100 ms; the widget is the timer's context, so a pending retry is dropped when
  // the widget is deleted.
  QTimer::singleShot(100, widget, [widget] { HoldKeyboardGrab(widget); });
}
// Called with null when a covering window appears, or with the covering window that is going away.
void KeepKeyboard(QWidget* leaving) {
  QWidget* grabber = QWidget::keyboardGrabber();
  // Another window already holds the grab and keeps it.
  if (grabber && grabber != leaving) return;
  // The leaving window gives up its grab before it is handed on.
  if (grabber) grabber->releaseKeyboard();
  // The first visible covering window other than the leaving one, in Qt's top-level order, takes
  // the keyboard; with none left, no window holds it.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget != leaving && widget->isVisible() && IsCoveringWindow(widget)) {
      widget->grabKeyboard();
      HoldKeyboardGrab(widget);
      return;
    }
  }
}

// Wrappers of foreign windows, kept until the process ends.
std::unordered_map<HWND, std::unique_ptr<CWnd>>& ForeignWindows() {
  // Keyed by handle, so repeated FromHandle calls for one foreign window return the same wrapper;
  // entries are never removed.
  static std::unordered_map<HWND, std::unique_ptr<CWnd>> windows;
  return windows;
}
}  // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // A live window of our own is destroyed with its messages; a foreign wrapper never destroys the
  // other program's window.
  if (m_hWnd && !m_bForeign) DestroyWindow();
}

// Only windows registered in this process; unlike FromHandle, no wrapper is made.
CWnd* CWnd::FromHandlePermanent(HWND hWnd) { return hWnd ? uihost::Lookup(hWnd) : nullptr; }

CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  // Our own windows first; any unregistered handle is treated as another program's window and
  // wrapped once.
  if (CWnd* ours = uihost::Lookup(hWnd)) return ours;
  auto& foreign = ForeignWindows();
  auto it = foreign.find(hWnd);
  if (it != foreign.end()) return it->second.get();
  auto wrapper = std::make_unique<CWnd>();
  wrapper->m_hWnd = hWnd;
  // Marked foreign, the wrapper refuses DestroyWindow and SendMessageW and measures itself through
  // X11 calls.
  wrapper->m_bForeign = true;
  return foreign.emplace(hWnd, std::move(wrapper)).first->second.get();
}

CWnd* AfxWndFromHandle(HWND hWnd) { return CWnd::FromHandle(hWnd); }

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  // Turns the rectangle into origin and size: left 10 and right 110 give width 100. The control ID
  // travels in the menu-handle slot.
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
  // Fails when this CWnd already has a window or before the Qt application exists.
  if (m_hWnd || !QCoreApplication::instance()) return FALSE;
  const WindowClass* cls = FindWindowClass(lpszClassName);

  QWidget* parentWidget = nullptr;
  std::uint64_t foreignParent = 0;
  // A parent of ours gives a Qt parent widget; another existing window becomes a foreign native
  // parent; any other handle fails creation.
  if (hWndParent) {
    CWnd* parent = uihost::Lookup(hWndParent);
    if (parent && parent->m_pWidget) {
      parentWidget = parent->m_pWidget;
    } else if (::IsWindow(hWndParent)) {
      foreignParent = IdFromHwnd(hWndParent);
    } else {
      return FALSE;
    }
  }
  // WS_CHILD without a parent makes a top-level window.
  const bool child = (dwStyle & WS_CHILD) && hWndParent;
  Qt::WindowFlags flags;
  // Top-level and foreign-embedded windows are frameless Qt windows; a child inside one of ours
  // stays a plain child widget.
  if (!child || foreignParent) flags = Qt::Window | Qt::FramelessWindowHint;
  // Inside another program's window the input stays that program's.
  if (foreignParent) flags |= Qt::BypassWindowManagerHint | Qt::WindowTransparentForInput;
  if (!child && (dwExStyle & WS_EX_TOPMOST)) flags |= Qt::WindowStaysOnTopHint;
  // Only our own top-level windows are checked for covering a monitor.
  QScreen* covered = child || foreignParent ? nullptr : ScreenCovered(QRect(x, y, nWidth, nHeight));
  // (a Wayland compositor puts a full-screen window on the output it is asked for)
  if (covered && QGuiApplication::screens().size() > 1 && !OnWayland()) flags |= Qt::BypassWindowManagerHint;

  // A foreign-embedded window gets no Qt parent; it is reparented natively below.
  auto* widget = new DrawingWidget(child ? parentWidget : nullptr, flags);
  if (lpszWindowName && *lpszWindowName) widget->setWindowTitle(QString::fromWCharArray(lpszWindowName));
  // Negative sizes are clamped to zero.
  widget->setGeometry(x, y, std::max(nWidth, 0), std::max(nHeight, 0));
  QWindow* foreignWindow = nullptr;
  if (foreignParent) {
    // Forces a native window, so its handle exists to be reparented into the foreign window.
    widget->winId();
    foreignWindow = QWindow::fromWinId(static_cast<WId>(foreignParent));
    widget->windowHandle()->setParent(foreignWindow);
    // The geometry is applied again once the native window has its new parent.
    widget->setGeometry(x, y, std::max(nWidth, 0), std::max(nHeight, 0));
  }
  SetWindowClassOf(widget, cls);
  // A cursor handle is the address of a QCursor, as LoadCursorW makes it.
  if (cls && cls->cursor) widget->setCursor(*reinterpret_cast<const QCursor*>(cls->cursor));

  m_pWidget = widget;
  m_bOwnsWidget = true;
  m_dwStyle = dwStyle;
  m_dwExStyle = dwExStyle;
  m_nID = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(nIDorHMenu));
  // The handle is derived from the native window id, so winId() gives every created widget a
  // native window.
  m_hWnd = HwndFromId(widget->winId());
  // Registered before WM_CREATE, so handlers can already look the window up by its handle.
  uihost::Register(m_hWnd, this);
  auto* binding = new WindowBinding(this, widget, foreignParent, foreignWindow);

  // Fields follow CREATESTRUCTW's order, which puts height before width and y before x.
  CREATESTRUCTW cs{lpParam,  nullptr, nIDorHMenu,      hWndParent, nHeight,       nWidth,
                   y,        x,       static_cast<LONG>(dwStyle), lpszWindowName, lpszClassName, dwExStyle};
  // A handler returning -1 cancels creation: binding, registration and widget are undone, and the
  // CWnd is left without a handle, so it can be created again.
  if (AfxCallWndProc(this, m_hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    binding->Unbind();
    uihost::Unregister(m_hWnd);
    m_hWnd = nullptr;
    m_pWidget = nullptr;
    delete widget;
    return FALSE;
  }
  // Without WS_VISIBLE the window stays hidden until ShowWindow.
  if (dwStyle & WS_VISIBLE) {
    if (covered) {
      ShowCovering(widget, covered);
    } else {
      widget->show();
    }
    TraceStage("window mapped");
    // Our own top-level windows come to the front. A covering window takes the keyboard grab,
    // because the window manager gives it no focus; any other window asks for activation.
    if (widget->isWindow() && !foreignParent) {
      widget->raise();
      if (IsCoveringWindow(widget))
        KeepKeyboard(nullptr);
      else
        widget->activateWindow();
    }
  }
  // m_hWnd is checked again because a handler run meanwhile may have destroyed the window.
  if (m_hWnd) binding->SendSize(true);
  return m_hWnd != nullptr;
}

// Wraps an existing widget without sending WM_CREATE; with bOwnsWidget false, destruction leaves
// the widget alive.
BOOL CWnd::AttachWidget(QWidget* widget, UINT nID, bool bOwnsWidget) {
  if (m_hWnd || !widget) return FALSE;
  m_pWidget = widget;
  m_bOwnsWidget = bOwnsWidget;
  m_nID = nID;
  m_hWnd = HwndFromId(widget->winId());
  uihost::Register(m_hWnd, this);
  // The binding is not kept here; WindowBinding::Of finds it later from the widget.
  new WindowBinding(this, widget, 0, nullptr);
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  // Foreign wrappers, and windows never created or already destroyed, return FALSE.
  if (!m_hWnd || m_bForeign) return FALSE;
  // WM_DESTROY reaches the parent before its children, WM_NCDESTROY only after them.
  AfxCallWndProc(this, m_hWnd, WM_DESTROY, 0, 0);
  if (m_pWidget) {
    // Children go before their parent, each with its own messages.
    for (QObject* o : m_pWidget->children()) {
      auto* childWidget = qobject_cast<QWidget*>(o);
      if (!childWidget) continue;
      WindowBinding* binding = WindowBinding::Of(childWidget);
      // Only children bound to a CWnd and having a native window are destroyed this way.
      if (!binding || !childWidget->internalWinId()) continue;
      if (CWnd* child = uihost::Lookup(HwndFromId(childWidget->internalWinId()))) child->DestroyWindow();
    }
  }
  FinishDestroy();
  return TRUE;
}

void CWnd::FinishDestroy() {
  HWND h = m_hWnd;
  // The last message the window gets; its handle is still registered while it runs.
  AfxCallWndProc(this, h, WM_NCDESTROY, 0, 0);
  CWinApp* app = AfxGetApp();
  // Destroying the main window ends the application: the loop is asked to quit with code 0.
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    PostQuitMessage(0);
  }
  uihost::Unregister(h);
  if (m_pWidget) {
    if (WindowBinding* binding = WindowBinding::Of(m_pWidget)) binding->Unbind();
    // If this window held the keyboard, the grab passes to another covering window.
    if (IsCoveringWindow(m_pWidget)) KeepKeyboard(m_pWidget);
    if (m_bOwnsWidget) {
      // Deleted from the loop: an input handler of this very widget may be running, and a
      // presenter may still be drawing into the X window until the player closes.
      wayland::WithdrawSurfaces(m_pWidget);
      m_pWidget->hide();
      m_pWidget->deleteLater();
    }
  }
  // Cleared even for a widget it does not own, so this CWnd no longer touches it.
  m_pWidget = nullptr;
  m_hWnd = nullptr;
  // Called last, so an override may delete this object.
  PostNcDestroy();
}

void CWnd::PostNcDestroy() {}

// ---- geometry -------------------------------------------------------------------------------

void CWnd::GetClientRect(LPRECT lpRect) const {
  *lpRect = RECT{0, 0, 0, 0};
  // The client area is the whole widget, from 0,0. A foreign window's size comes from X11 and
  // stays zero when the query fails.
  if (m_pWidget) {
    lpRect->right = m_pWidget->width();
    lpRect->bottom = m_pWidget->height();
  } else if (m_bForeign) {
    int w = 0, h = 0;
    if (x11::WindowSize(IdFromHwnd(m_hWnd), &w, &h)) lpRect->right = w, lpRect->bottom = h;
  }
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
  // No frame is added, so the window rectangle is the client rectangle moved to screen
  // coordinates.
  GetClientRect(lpRect);
  POINT origin{0, 0};
  ClientToScreen(&origin);
  lpRect->left += origin.x, lpRect->right += origin.x;
  lpRect->top += origin.y, lpRect->bottom += origin.y;
}

void CWnd::ClientToScreen(LPPOINT p) const {
  // Our widgets map through Qt. A foreign window adds its X11 origin, and the point is left
  // unchanged when that query fails.
  if (m_pWidget) {
    const QPoint g = m_pWidget->mapToGlobal(QPoint(p->x, p->y));
    p->x = g.x(), p->y = g.y();
  } else if (m_bForeign) {
    int x = 0, y = 0;
    if (x11::WindowOrigin(IdFromHwnd(m_hWnd), &x, &y)) p->x += x, p->y += y;
  }
}

// Subtracts the client origin: with the client at screen (100,50), the screen point (130,70)
// becomes (30,20).
void CWnd::ScreenToClient(LPPOINT p) const {
  POINT origin{0, 0};
  ClientToScreen(&origin);
  p->x -= origin.x, p->y -= origin.y;
}

void CWnd::ClientToScreen(LPRECT r) const {
  POINT tl{r->left, r->top}, br{r->right, r->bottom};
  ClientToScreen(&tl), ClientToScreen(&br);
  *r = RECT{tl.x, tl.y, br.x, br.y};
}

void CWnd::ScreenToClient(LPRECT r) const {
  POINT tl{r->left, r->top}, br{r->right, r->bottom};
  ScreenToClient(&tl), ScreenToClient(&br);
  *r = RECT{tl.x, tl.y, br.x, br.y};
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  if (!m_pWidget) return;
  // Only a visible top-level window is moved onto a monitor as a covering window.
  QScreen* covered = m_pWidget->isWindow() && m_pWidget->isVisible() ? ScreenCovered(QRect(x, y, nWidth, nHeight)) : nullptr;
  if (covered && m_pWidget->isFullScreen()) {
    // A window manager keeps a full-screen window where it is: leave that state to move it.
    m_pWidget->showNormal();
    m_pWidget->setGeometry(x, y, nWidth, nHeight);
    ShowCovering(m_pWidget, covered);
  } else {
    m_pWidget->setGeometry(x, y, nWidth, nHeight);
  }
  // The new size is reported at once, shown or not.
  if (WindowBinding* binding = WindowBinding::Of(m_pWidget)) binding->SendSize(false);
  if (bRepaint) m_pWidget->update();
}

void CWnd::MoveWindow(LPCRECT r, BOOL bRepaint) { MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, bRepaint); }

// Returns whether the window was visible before; any command other than SW_HIDE shows it.
BOOL CWnd::ShowWindow(int nCmdShow) {
  if (!m_pWidget) return FALSE;
  const BOOL wasVisible = m_pWidget->isVisible();
  if (nCmdShow == SW_HIDE) wayland::WithdrawSurfaces(m_pWidget);
  m_pWidget->setVisible(nCmdShow != SW_HIDE);
  if (nCmdShow != SW_HIDE) wayland::NoteWindow(m_pWidget);
  // WS_VISIBLE follows the last ShowWindow, so style checks agree with the widget.
  if (nCmdShow != SW_HIDE) m_dwStyle |= WS_VISIBLE; else m_dwStyle &= ~WS_VISIBLE;
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_pWidget && m_pWidget->isVisible(); }

// Returns TRUE when the window was disabled before the call.
BOOL CWnd::EnableWindow(BOOL bEnable) {
  if (!m_pWidget) return FALSE;
  const BOOL wasDisabled = !m_pWidget->isEnabled();
  m_pWidget->setEnabled(bEnable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_pWidget && m_pWidget->isEnabled(); }
BOOL CWnd::IsIconic() const { return m_pWidget && m_pWidget->isMinimized(); }

void CWnd::SetFocus() {
  if (m_pWidget) m_pWidget->setFocus(Qt::OtherFocusReason);
}

void CWnd::SetWindowText(LPCWSTR text) {
  if (m_pWidget) m_pWidget->setWindowTitle(QString::fromWCharArray(text ? text : L""));
}

void CWnd::GetWindowText(CString& text) const {
  text = m_pWidget ? CString(m_pWidget->windowTitle().toStdWString()) : CString();
}

// Only a parent registered as a CWnd is returned; a foreign native parent gives null.
CWnd* CWnd::GetParent() const {
  if (!m_pWidget || !m_pWidget->parentWidget()) return nullptr;
  return uihost::Lookup(HwndFromId(m_pWidget->parentWidget()->internalWinId()));
}

// Searches direct children only, by control ID; when IDs repeat, the first child found wins.
CWnd* CWnd::GetDlgItem(int nID) const {
  if (!m_pWidget) return nullptr;
  for (QObject* o : m_pWidget->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !w->internalWinId()) continue;
    CWnd* child = uihost::Lookup(HwndFromId(w->internalWinId()));
    if (child && static_cast<int>(child->m_nID) == nID) return child;
  }
  return nullptr;
}

void CWnd::Invalidate(BOOL bErase) { InvalidateRect(nullptr, bErase); }

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
  if (!m_pWidget) return;
  // The erase request is recorded on the binding before the paint is queued.
  if (WindowBinding* binding = WindowBinding::Of(m_pWidget)) binding->RequestErase(bErase != FALSE);
  // lpRect is in client coordinates, with right and bottom exclusive.
  if (lpRect) {
    m_pWidget->update(QRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top));
  } else {
    m_pWidget->update();
  }
  // Windows without WS_CLIPCHILDREN repaint their children too.
  if (!(m_dwStyle & WS_CLIPCHILDREN)) {
    for (QObject* o : m_pWidget->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && w->internalWinId()) {
        // Each child applies its own WS_CLIPCHILDREN check, so the repaint spreads down the tree
        // until a clipping window stops it.
        if (CWnd* child = uihost::Lookup(HwndFromId(w->internalWinId()))) child->InvalidateRect(nullptr, bErase);
      }
    }
  }
}

void CWnd::UpdateWindow() {
  // Paints at once instead of queuing the paint.
  if (m_pWidget) m_pWidget->repaint();
}

// ---- messages -------------------------------------------------------------------------------

namespace {
// The message being handled on the user-interface thread, for Default(). Kept outside the
// window: a handler may destroy and delete its window before the call returns.
CWnd::CurrentMsg g_currentMsg{0, 0, 0};
}  // namespace

LRESULT AfxCallWndProc(CWnd* pWnd, HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  // Saved and restored, so that after a handler sends another message, Default() in the outer
  // handler still sees its own message.
  const CWnd::CurrentMsg saved = g_currentMsg;
  g_currentMsg = {message, wParam, lParam};
  const LRESULT result = pWnd->WindowProc(message, wParam, lParam);
  g_currentMsg = saved;
  return result;
}

LRESULT CWnd::SendMessageW(UINT message, WPARAM wParam, LPARAM lParam) {
  // Calls the window procedure directly and synchronously; foreign windows receive nothing and
  // give 0.
  if (!m_hWnd || m_bForeign) return 0;
  return AfxCallWndProc(this, m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessageW(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void*) {
  // Returns the timer ID on success and 0 otherwise, so a timer with ID 0 cannot be told from a
  // failure.
  return m_hWnd && uihost::SetTimer(m_hWnd, nIDEvent, nElapse) ? nIDEvent : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return m_hWnd && uihost::KillTimer(m_hWnd, nIDEvent) ? TRUE : FALSE; }

BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return uihost::Post(hWnd, msg, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only windows of this process receive messages; others give 0.
  CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
  return wnd ? wnd->SendMessageW(msg, wParam, lParam) : 0;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  // FromHandle may wrap any handle, so IsWindow then rejects handles of windows that no longer
  // exist.
  CWnd* wnd = CWnd::FromHandle(hWnd);
  if (!wnd || !IsWindow(hWnd)) return FALSE;
  wnd->GetClientRect(lpRect);
  return TRUE;
}

void PostQuitMessage(int nExitCode) { uihost::PostQuit(nExitCode); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Message-map handlers come first; unhandled messages get the default behaviour.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // A command is matched by notification code and ID only; an unmatched one returns FALSE and goes
  // to DefWindowProc, which ignores it.
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *pResult = 1;
      return TRUE;
    }
    return FALSE;
  }
  // Walks the derived map first, then each base map; the first entry for the message wins, so a
  // derived handler hides a base one.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    // Each entry table ends with a message of 0.
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nMessage; ++e) {
      if (e->nMessage == message) {
        *pResult = e->pfn(this, wParam, lParam);
        return TRUE;
      }
    }
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // HIWORD is the notification code and LOWORD the control ID: wParam 0x00010064 gives code 1 and
  // ID 100.
  const UINT code = HIWORD(wParam);
  const UINT id = LOWORD(wParam);
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nMessage; ++e) {
      if (e->nMessage == WM_COMMAND && e->nCode == code && e->nID == id) {
        e->pfn(this, wParam, lParam);
        return TRUE;
      }
    }
  }
  return FALSE;
}

// Replays the message being dispatched, so an OnXxx handler asks for the default action without
// rebuilding its arguments.
LRESULT CWnd::Default() { return DefWindowProc(g_currentMsg.message, g_currentMsg.wParam, g_currentMsg.lParam); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Closing destroys the window unless a WM_CLOSE handler takes the message first.
      DestroyWindow();
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off. SC_CLOSE becomes WM_CLOSE, so
      // OnClose handlers see it.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 asks the window to close.
      if (wParam == VK_F4 && (static_cast<std::uintptr_t>(lParam) & (1u << 29))) {
        // Bit 29 of lParam, the context code, is set while Alt is down. The close goes through
        // WM_SYSCOMMAND, so an OnSysCommand handler sees it first.
        SendMessageW(WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_NCACTIVATE:
      // Always lets the activation change go ahead.
      return TRUE;
    case WM_ERASEBKGND: {
      const WindowClass* cls = m_pWidget ? FindWindowClassOf(m_pWidget) : nullptr;
      CDC* dc = AfxDcFromHandle(reinterpret_cast<HDC>(wParam));
      // Without a class brush or a device context nothing is erased, and 0 reports the background
      // as not erased.
      if (!cls || !cls->background || !dc) return 0;
      CRect rc;
      GetClientRect(&rc);
      // The class background handle is used as a CBrush pointer.
      dc->FillRect(&rc, reinterpret_cast<CBrush*>(cls->background));
      return 1;
    }
    case WM_PAINT: {
      // Making and destroying a paint DC validates the window, so an unhandled WM_PAINT is not
      // raised again.
      CPaintDC validate(this);
      return 0;
    }
    default:
      return 0;
  }
}

// ---- default handlers -------------------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// Each default handler hands the message being dispatched to DefWindowProc through Default().
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
