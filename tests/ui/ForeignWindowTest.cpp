// A window of another program as parent: the host preview's case.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "ForeignWindow.h"
#include "UiTestSupport.h"

namespace {

// Sets destroyed when MFC finishes tearing the window down, so a test can see the child go when
// its foreign parent goes.
class CChildWnd : public CWnd {
 public:
  bool destroyed = false;

 protected:
  void PostNcDestroy() override { destroyed = true; }
};

}  // namespace

TEST(ForeignWindowParent, ChildFillsTheHostAndGoesWhenTheHostGoes) {
  ForeignWindow host(320, 240);
  CWnd* wrapper = CWnd::FromHandle(host.hwnd());
  ASSERT_NE(wrapper, nullptr);
  // A second lookup of the same foreign handle must give back the same wrapper object.
  EXPECT_EQ(CWnd::FromHandle(host.hwnd()), wrapper);  // one lasting wrapper
  CRect rc;
  wrapper->GetClientRect(&rc);
  EXPECT_EQ(rc, CRect(0, 0, 320, 240));

  CChildWnd child;
  ASSERT_TRUE(child.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, rc, wrapper, 0));
  Pump(10);
  // X11 ids are compared, which checks that the child was placed inside the host's window.
  EXPECT_EQ(host.parentOf(IdFromHwnd(child.m_hWnd)), IdFromHwnd(host.hwnd()));
  CRect childRect;
  child.GetWindowRect(&childRect);
  EXPECT_EQ(childRect.Width(), 320);
  EXPECT_EQ(childRect.Height(), 240);

  // The host window is destroyed from its own connection, and the child is expected to be
  // destroyed as a result.
  host.Destroy();
  EXPECT_TRUE(PumpUntil([&] { return child.destroyed; }));
  EXPECT_EQ(child.m_hWnd, nullptr);
}

TEST(ForeignWindowParent, ClientRectOfAGoneWindowIsEmpty) {
  // A handle for an id with no window must fail, even when the rect pointer is null.
  EXPECT_FALSE(::GetClientRect(HwndFromId(0x7FFFFF03), nullptr));
  ForeignWindow host(10, 10);
  const HWND h = host.hwnd();
  host.Destroy();
  CRect rc(1, 2, 3, 4);
  // A handle kept after its window is destroyed must fail too.
  EXPECT_FALSE(::GetClientRect(h, &rc));
}
