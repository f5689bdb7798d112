// Drawing contexts: QPainter on an image of the client area; what was drawn is put on the
// window's X11 drawable when the context ends (on Wayland, on the window's canvas).
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <unordered_map>

#include "QtWindowHost.h"
#include "X11Windows.h"
#include "afxwin.h"
#include "uitext.h"
#include "windowsystem.h"

// An off-screen RGB32 image of the widget's size with a painter that stays active for the
// surface's lifetime. It also keeps the bounding rectangle of everything marked as drawn, and only
// that rectangle is copied to the window when the surface is destroyed.
class WindowSurface {
 public:
  // Both sides are at least 1 pixel, so a null or zero-sized widget still gets an image the
  // painter can begin on.
  explicit WindowSurface(QWidget* widget)
      : widget_(widget),
        image_(std::max(widget ? widget->width() : 1, 1), std::max(widget ? widget->height() : 1, 1),
               QImage::Format_RGB32) {
    // Gives unpainted pixels a defined value, although only the marked area is ever put on the
    // window.
    image_.fill(Qt::black);
    painter_.begin(&image_);
  }
  // The painter must end before the image is read. Nothing is put when there is no native window
  // or nothing was marked; on Wayland, only a DrawingWidget receives it.
  ~WindowSurface() {
    painter_.end();
    if (!widget_ || !widget_->internalWinId() || drawn_.isEmpty()) return;
    if (!OnWayland()) {
      x11::PutImage(widget_->internalWinId(), image_, drawn_);
    } else if (auto* drawing = dynamic_cast<DrawingWidget*>(widget_)) {
      drawing->Draw(image_, drawn_);
    }
  }
  // The painter is active on this object's own image, so a copy could not share that state.
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  QPainter* painter() { return &painter_; }
  // Marks are clipped to the image and joined into one bounding rectangle: marking 10x10 at (0,0)
  // and 10x10 at (50,50) gives 60x60 at (0,0).
  void Mark(const QRect& r) { drawn_ |= r.intersected(image_.rect()); }

 private:
  QWidget* widget_;
  QImage image_;
  QPainter painter_;
  QRect drawn_;
};

namespace {
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
// RECT's right and bottom are exclusive: {10,20,30,25} becomes QRect(10,20,20,5).
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The context's default font: the application's font at the height of the system font.
QFont DefaultFont() {
  QFont font = QApplication::font();
  // A fixed pixel size, independent of the screen's resolution.
  font.setPixelSize(16);
  return font;
}

// The font a context draws and measures with: the one selected into it, else the default.
QFont FontOf(const CFont* selected) { return selected ? *selected->m_pFont : DefaultFont(); }
}  // namespace

// A context's handle is the CDC pointer itself, as the constructor sets it.
CDC* AfxDcFromHandle(HDC hDC) { return reinterpret_cast<CDC*>(hDC); }

// ---- fonts --------------------------------------------------------------------------------------

CFont::CFont() : m_pFont(new QFont(DefaultFont())) {}
CFont::~CFont() { delete m_pFont; }

// The size is in tenths of a point, so 90 gives 9.0 points. A null face gives an empty family
// name. The call always reports success.
BOOL CFont::CreatePointFont(int nPointSize10, LPCWSTR lpszFaceName) {
  *m_pFont = QFont(QString::fromWCharArray(lpszFaceName ? lpszFaceName : L""));
  m_pFont->setPointSizeF(nPointSize10 / 10.0);
  return TRUE;
}

// Each handle points to a QFont. Its wrapper lives in a static map for the rest of the program, so
// the returned pointer stays valid, and each call refreshes the wrapper's copy of the font.
CFont* CFont::FromHandle(HFONT hFont) {
  if (!hFont) return nullptr;
  static std::unordered_map<HFONT, CFont> wrappers;
  CFont& wrapper = wrappers[hFont];
  *wrapper.m_pFont = *reinterpret_cast<QFont*>(hFont);
  return &wrapper;
}

// ---- CDC ----------------------------------------------------------------------------------------

CDC::CDC() { m_hDC = reinterpret_cast<HDC>(this); }
CDC::~CDC() = default;

// The selected font, or the default, is applied here, so a painter gets it before any drawing.
void CDC::Attach(QPainter* painter) {
  m_pPainter = painter;
  m_pPainter->setFont(FontOf(m_pFont));
}

// Only forgets the painter; it does not end it.
void CDC::Detach() { m_pPainter = nullptr; }

// A null or invalid brush draws nothing.
void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) {
  if (!pBrush || !pBrush->m_bValid) return;
  FillSolidRect(lpRect, pBrush->m_color);
}

// The null check comes before Painter(), so a call without a rectangle does not create a client
// context's surface.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF color) {
  QPainter* painter = lpRect ? Painter() : nullptr;
  if (!painter) return;
  const QRect r = ToQRect(*lpRect);
  painter->fillRect(r, ToQColor(color));
  MarkDrawn(*lpRect);
}

// These setters only store the value and return the previous one; DrawTextW reads it when it
// draws.
COLORREF CDC::SetTextColor(COLORREF color) {
  const COLORREF old = m_textColor;
  m_textColor = color;
  return old;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  const COLORREF old = m_bkColor;
  m_bkColor = color;
  return old;
}

int CDC::SetBkMode(int nBkMode) {
  const int old = m_bkMode;
  m_bkMode = nBkMode;
  return old;
}

// A negative count means a null-terminated string. Vertical alignment applies only with
// DT_SINGLELINE; multi-line text sits at the top and wraps only with DT_WORDBREAK.
int CDC::DrawTextW(LPCWSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
  QPainter* painter = lpRect && lpszString ? Painter() : nullptr;
  if (!painter) return 0;
  const QString text =
      UiText(nCount < 0 ? QString::fromWCharArray(lpszString) : QString::fromWCharArray(lpszString, nCount));
  int flags = (nFormat & DT_CENTER) ? Qt::AlignHCenter : (nFormat & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  if (nFormat & DT_SINGLELINE) {
    flags |= (nFormat & DT_VCENTER) ? Qt::AlignVCenter : (nFormat & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  } else {
    flags |= Qt::AlignTop;
    if (nFormat & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  }
  if (!(nFormat & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
  const QRect area = ToQRect(*lpRect);
  const QRect bounds = painter->boundingRect(area, flags, text);
  // DT_CALCRECT draws nothing: it resizes the rectangle from its top-left corner to the text's
  // bounds and returns their height.
  if (nFormat & DT_CALCRECT) {
    lpRect->right = lpRect->left + bounds.width();
    lpRect->bottom = lpRect->top + bounds.height();
    return bounds.height();
  }
  // Saving and restoring keeps the clip and pen from affecting later calls on the same painter.
  painter->save();
  if (!(nFormat & DT_NOCLIP)) painter->setClipRect(area);
  // The opaque background covers only the text's bounds, not the whole rectangle.
  if (m_bkMode == OPAQUE) painter->fillRect(bounds, ToQColor(m_bkColor));
  painter->setPen(ToQColor(m_textColor));
  painter->drawText(area, flags, text);
  painter->restore();
  const QRect drawn = (nFormat & DT_NOCLIP) ? bounds : bounds.intersected(area);
  MarkDrawn(RECT{drawn.left(), drawn.top(), drawn.left() + drawn.width(), drawn.top() + drawn.height()});
  return bounds.height();
}

// Measures with a QFontMetrics, so no painter or surface is needed.
CSize CDC::GetTextExtent(LPCWSTR lpszString, int nCount) const {
  const QFontMetrics metrics(FontOf(m_pFont));
  const QString text = nCount < 0 ? QString::fromWCharArray(lpszString) : QString::fromWCharArray(lpszString, nCount);
  return CSize(metrics.horizontalAdvance(text), metrics.height());
}

// A null font selects the default. Without a painter yet, Attach applies the font later.
CFont* CDC::SelectObject(CFont* pFont) {
  CFont* old = m_pFont;
  m_pFont = pFont;
  if (m_pPainter) m_pPainter->setFont(FontOf(pFont));
  return old;
}

// The handle is a QIcon, drawn at 32x32; the mark uses the pixmap's actual size.
BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
  QPainter* painter = hIcon ? Painter() : nullptr;
  if (!painter) return FALSE;
  const QPixmap pixmap = reinterpret_cast<QIcon*>(hIcon)->pixmap(32, 32);
  painter->drawPixmap(x, y, pixmap);
  MarkDrawn(RECT{x, y, x + pixmap.width(), y + pixmap.height()});
  return TRUE;
}

// ---- window contexts ----------------------------------------------------------------------------

CClientDC::CClientDC(CWnd* pWnd) : m_pWnd(pWnd) {}

// Detach comes first because deleting the surface ends the painter and puts what was drawn on the
// window.
CClientDC::~CClientDC() {
  Detach();
  delete m_pSurface;
}

// The first drawing call creates the surface and attaches its painter; a context that never draws
// puts nothing.
QPainter* CClientDC::Painter() {
  if (!m_pSurface) {
    m_pSurface = new WindowSurface(m_pWnd ? m_pWnd->GetWidget() : nullptr);
    Attach(m_pSurface->painter());
  }
  return CDC::Painter();
}

void CClientDC::MarkDrawn(const RECT& rect) {
  if (m_pSurface) m_pSurface->Mark(ToQRect(rect));
}

// The paint rectangle is the whole client area. TakeErase reports whether an erase is pending for
// the window; when it is, WM_ERASEBKGND is sent with this context, and fErase is TRUE when the
// handler returns zero.
CPaintDC::CPaintDC(CWnd* pWnd) : CClientDC(pWnd), m_ps{} {
  m_ps.hdc = m_hDC;
  if (pWnd) pWnd->GetClientRect(&m_ps.rcPaint);
  WindowBinding* binding = pWnd ? WindowBinding::Of(pWnd->GetWidget()) : nullptr;
  if (binding && binding->TakeErase()) {
    m_ps.fErase = pWnd->SendMessageW(WM_ERASEBKGND, reinterpret_cast<WPARAM>(m_hDC), 0) ? FALSE : TRUE;
  }
}

// The drawing reaches the window in CClientDC's destructor.
CPaintDC::~CPaintDC() = default;
