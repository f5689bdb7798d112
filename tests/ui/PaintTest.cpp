// Drawing contexts: what is drawn reaches the X window, what is not drawn is left alone.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include "UiTestSupport.h"

namespace {

// Fills its client area and draws its text in white each time it paints, counting the paints. With
// draw false, OnPaint returns right after the CPaintDC is made, so nothing is drawn.
class CTextWnd : public CWnd {
 public:
  CString text;
  bool draw = true;
  COLORREF fill = RGB(0, 0, 0);
  CFont* font = nullptr;  // selected before anything is drawn
  CSize extent;           // of the text, measured before anything is drawn
  int paints = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    ++paints;
    if (!draw) return;
    if (font) dc.SelectObject(font);
    // The text is measured after the font is selected, so a larger font gives a larger extent.
    extent = dc.GetTextExtent(text);
    CRect rc;
    GetClientRect(&rc);
    // The whole client area is filled before the text is drawn, so every pixel outside the glyphs
    // has the fill colour.
    CBrush brush(fill);
    dc.FillRect(&rc, &brush);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkColor(RGB(0, 0, 0));
    // A length of -1 means the string ends at its null. DT_CENTER with DT_WORDBREAK centres each
    // line and breaks at words. Without DT_VCENTER the lines start at the top.
    dc.DrawTextW(text, -1, &rc, DT_CENTER | DT_WORDBREAK);
  }
  // Returning TRUE skips erasing the background, so pixels a paint doesn't touch keep what was
  // last drawn. The last test relies on this.
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
};

BEGIN_MESSAGE_MAP(CTextWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

QImage Grab(const CWnd& wnd) {
  // Grabs the X window by its id and converts to RGB32, so every image compares in one format.
  return QGuiApplication::primaryScreen()->grabWindow(static_cast<WId>(IdFromHwnd(wnd.m_hWnd))).toImage().convertToFormat(QImage::Format_RGB32);
}

// Rows holding a white pixel, and the horizontal extent of the white pixels.
struct Ink {
  // left starts at 2^30 so that min takes the first ink column. A top of -1 means no ink was
  // found.
  int rows = 0, top = -1, bottom = -1, left = 1 << 30, right = -1;
};
Ink FindInk(const QImage& image) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    bool any = false;
    for (int x = 0; x < image.width(); ++x) {
      // Counts a pixel as ink above a gray of 160. White text gives 255 and the black fill 0. The
      // red fill (200,0,0) gives qGray (200*11)/32 = 68, so it is not ink either.
      if (qGray(image.pixel(x, y)) > 160) {
        any = true;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      }
    }
    if (any) {
      ++ink.rows;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
    }
  }
  return ink;
}

QImage PaintAndGrab(CTextWnd& wnd, const wchar_t* text, int width, int height) {
  wnd.text = text;
  EXPECT_TRUE(wnd.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, width, height), nullptr, 0));
  // Waits for the first paint, then pumps a few more rounds before grabbing.
  PumpUntil([&] { return wnd.paints > 0; });
  Pump(5);
  return Grab(wnd);
}

TEST(Paint, TextIsWhiteOnBlackCentredFromTheTop) {
  CTextWnd wnd;
  const QImage image = PaintAndGrab(wnd, L"Orvane Movie Screen Saver", 600, 200);
  const Ink ink = FindInk(image);
  ASSERT_GT(ink.rows, 5);
  EXPECT_LT(ink.top, 10);  // from the top edge
  // The midpoint of the ink must lie within 8 pixels of 300, half the 600-pixel width.
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 300, 8);  // centred
  EXPECT_EQ(qGray(image.pixel(5, 150)), 0);  // black fill
  wnd.DestroyWindow();
}

TEST(Paint, LongTextBreaksAtWordsIntoSeveralLines) {
  CTextWnd wide, narrow;
  const Ink one = FindInk(PaintAndGrab(wide, L"Orvane Movie Screen Saver", 600, 200));
  const Ink several = FindInk(PaintAndGrab(narrow, L"Orvane Movie Screen Saver", 90, 200));
  // At 90 pixels wide the text wraps, so the ink spans more than twice the height of one line.
  EXPECT_GT(several.bottom - several.top, 2 * (one.bottom - one.top));
  wide.DestroyWindow();
  narrow.DestroyWindow();
}

TEST(Paint, JapaneseGlyphsAreDrawnNotBoxes) {
  // Missing glyphs all draw the same box; real ones differ from each other.
  CTextWnd a, b;
  const QImage first = PaintAndGrab(a, L"再", 60, 40);
  const QImage second = PaintAndGrab(b, L"有", 60, 40);
  EXPECT_GT(FindInk(first).rows, 8);
  EXPECT_GT(FindInk(second).rows, 8);
  // Missing glyphs would draw the same box, so two different images show real glyphs.
  EXPECT_NE(first, second);
  a.DestroyWindow();
  b.DestroyWindow();
}

TEST(Paint, AFontSelectedBeforeTheFirstDrawingMeasuresAndDraws) {
  CTextWnd plain, large;
  CFont font;
  // 480 is in tenths of a point, so 48 points, with an empty face name.
  font.CreatePointFont(480, L"");
  large.font = &font;
  const Ink small = FindInk(PaintAndGrab(plain, L"Orvane", 400, 120));
  const Ink big = FindInk(PaintAndGrab(large, L"Orvane", 400, 120));
  ASSERT_GT(plain.extent.cx, 0);
  EXPECT_GT(large.extent.cx, 2 * plain.extent.cx);
  EXPECT_GT(large.extent.cy, 2 * plain.extent.cy);
  EXPECT_GT(big.right - big.left, 2 * (small.right - small.left));
  plain.DestroyWindow();
  large.DestroyWindow();
}

TEST(Paint, APaintThatDrawsNothingLeavesTheWindowsPixels) {
  CTextWnd wnd;
  wnd.fill = RGB(200, 0, 0);
  PaintAndGrab(wnd, L"", 120, 80);
  // The first paint filled the window red. The repaint draws nothing, so the centre pixel of the
  // 120x80 window must stay red.
  wnd.draw = false;
  const int before = wnd.paints;
  wnd.Invalidate(FALSE);
  ASSERT_TRUE(PumpUntil([&] { return wnd.paints > before; }));
  const QImage after = Grab(wnd);
  EXPECT_EQ(after.pixel(60, 40), qRgb(200, 0, 0));
  wnd.DestroyWindow();
}

}  // namespace
