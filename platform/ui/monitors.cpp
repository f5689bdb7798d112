// The monitor calls on Qt's screens, and WM_DISPLAYCHANGE when they change.
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "QtWindowHost.h"
#include "afxwin.h"

namespace {

// A handle per screen, given at first sight and never reused: a handle of a monitor that
// went names none, even when another comes.
struct Known {
  // Reads null once Qt deletes the screen, which is how stale entries are found.
  QPointer<QScreen> screen;
  std::uintptr_t id;
};
std::vector<Known>& KnownScreens() {
  static std::vector<Known> known;
  return known;
}
// Starts at 1 so that no screen's handle equals the null one that HandleOf gives for no screen.
std::uintptr_t g_nextId = 1;

// Drops the entries of deleted screens, then gives the known handle or the next number. With
// screen A as 1 and B as 2, removing B and adding C makes C 3, and 2 then names nothing.
HMONITOR HandleOf(QScreen* screen) {
  if (!screen) return nullptr;
  auto& known = KnownScreens();
  std::erase_if(known, [](const Known& k) { return k.screen.isNull(); });
  for (const Known& k : known) {
    if (k.screen == screen) return reinterpret_cast<HMONITOR>(k.id);
  }
  known.push_back({screen, g_nextId++});
  return reinterpret_cast<HMONITOR>(known.back().id);
}

// Null for a handle never given, or for one whose screen Qt has deleted or no longer lists.
QScreen* ScreenOf(HMONITOR hMonitor) {
  const auto id = reinterpret_cast<std::uintptr_t>(hMonitor);
  for (const Known& k : KnownScreens()) {
    if (k.id == id && k.screen && QGuiApplication::screens().contains(k.screen.data())) return k.screen.data();
  }
  return nullptr;
}

// Right and bottom are exclusive, taken from left plus width: QRect(0, 0, 1920, 1080) gives {0, 0,
// 1920, 1080}, where QRect::right() would say 1919.
RECT RectOf(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

BOOL EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum, LPARAM dwData) {
  // A device context is not supported.
  if (hdc || !lpfnEnum || !QGuiApplication::instance()) return FALSE;
  // Handles first: the callback may make windows, and the screens may change under it.
  std::vector<std::pair<HMONITOR, RECT>> monitors;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect geometry = screen->geometry();
    if (geometry.isEmpty()) continue;
    // The clip rectangle's exclusive right and bottom become a width and height before the overlap
    // test.
    if (lprcClip &&
        !geometry.intersects(QRect(lprcClip->left, lprcClip->top, lprcClip->right - lprcClip->left,
                                   lprcClip->bottom - lprcClip->top)))
      continue;
    monitors.emplace_back(HandleOf(screen), RectOf(geometry));
  }
  for (auto& [hMonitor, rect] : monitors) {
    // A callback that returns FALSE stops the walk, and the call still returns TRUE.
    if (!lpfnEnum(hMonitor, nullptr, &rect, dwData)) break;
  }
  return TRUE;
}

HMONITOR MonitorFromWindow(HWND hWnd, DWORD dwFlags) {
  if (!QGuiApplication::instance()) return nullptr;
  RECT r{};
  // A handle that is not a live window leaves an empty rectangle at 0,0. It overlaps no screen, so
  // the fallbacks below decide.
  if (CWnd* wnd = CWnd::FromHandle(hWnd); wnd && IsWindow(hWnd)) wnd->GetWindowRect(&r);
  const QRect window(r.left, r.top, r.right - r.left, r.bottom - r.top);
  QScreen* best = nullptr;
  long long bestArea = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->geometry().intersected(window);
    const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
    // The largest overlap wins; on a tie the earlier screen in Qt's list stays.
    if (area > bestArea) best = screen, bestArea = area;
  }
  if (!best && dwFlags == MONITOR_DEFAULTTONEAREST) {
    long long bestDistance = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
      const QPoint d = screen->geometry().center() - window.center();
      // Squared distance between centres: a window centred at (100, 100) and a screen centred at
      // (960, 540) give 860² + 440² = 933,200.
      const long long distance = 1LL * d.x() * d.x() + 1LL * d.y() * d.y();
      if (bestDistance < 0 || distance < bestDistance) best = screen, bestDistance = distance;
    }
  }
  // MONITOR_DEFAULTTONULL with no overlap gives a null handle; any other flag falls back to the
  // primary screen.
  if (!best && dwFlags != MONITOR_DEFAULTTONULL) best = QGuiApplication::primaryScreen();
  return HandleOf(best);
}

BOOL GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi) {
  // cbSize must be exactly sizeof(MONITORINFO). The work area is given as the whole screen.
  if (!lpmi || lpmi->cbSize != sizeof(MONITORINFO)) return FALSE;
  QScreen* screen = ScreenOf(hMonitor);
  if (!screen) return FALSE;
  lpmi->rcMonitor = RectOf(screen->geometry());
  lpmi->rcWork = lpmi->rcMonitor;
  lpmi->dwFlags = screen == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

namespace uihost {

namespace {
void PostDisplayChange() {
  QScreen* primary = QGuiApplication::primaryScreen();
  const QSize size = primary ? primary->geometry().size() : QSize();
  // lParam packs the primary screen's size, with the width in the low word and the height in the
  // high: 1920 x 1080 gives 0x04380780, and no primary gives 0.
  PostToTopLevel(WM_DISPLAYCHANGE, 32,
                 static_cast<LPARAM>(MAKELONG(static_cast<WORD>(size.width()), static_cast<WORD>(size.height()))));
}

void WatchScreen(QObject* context, QScreen* screen) {
  QObject::connect(screen, &QScreen::geometryChanged, context, [] { PostDisplayChange(); });
}
}  // namespace

// The connections last as long as context. Screens added later are watched as they come, and any
// added, removed or resized screen, or a new primary, posts WM_DISPLAYCHANGE.
void WatchDisplays(QObject* context) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  for (QScreen* screen : QGuiApplication::screens()) WatchScreen(context, screen);
  QObject::connect(app, &QGuiApplication::screenAdded, context, [context](QScreen* screen) {
    WatchScreen(context, screen);
    PostDisplayChange();
  });
  QObject::connect(app, &QGuiApplication::screenRemoved, context, [] { PostDisplayChange(); });
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, context, [] { PostDisplayChange(); });
}

}  // namespace uihost
