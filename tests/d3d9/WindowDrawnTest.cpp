// A device's first frame in a dialog that is shown but not drawn yet: held, then shown when
// the dialog is drawn; and the wait list itself, over real X windows.
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

#include "DeviceFixture.h"
#include "windowdrawn.h"
#include "x11display.h"

namespace {

// Helpers over the fixture's window and device. id() gives the X id that the wait list is keyed
// on. Shown() samples the captured pixel at (32, 32), inside every 64x64 window these tests open,
// so one pixel stands for the whole frame.
class HeldFrameTest : public DeviceFixture {
 protected:
  std::uint64_t id() const { return IdFromHwnd(window_->hwnd()); }
  std::uint32_t Shown() const { return CaptureWindow(window_->hwnd()).at(32, 32); }
  void Fill(D3DCOLOR colour) { ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), S_OK); }
  void Present() { ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK); }
};

TEST_F(HeldFrameTest, TheFirstFrameWaitsForTheDialogAndIsShownWhenItIsDrawn) {
  Open(64, 64);
  // Captured before anything is presented, so that a held frame can be told apart from one that
  // reached the window.
  const std::uint32_t before = Shown();
  // Marking the window pending before the device's first Present is what makes that Present held
  // rather than shown.
  MarkWindowPending(id());
  Fill(D3DCOLOR_XRGB(255, 0, 0));
  Present();
  EXPECT_EQ(before, Shown()) << "shown before the dialog was drawn";
  // Drawing the pending window releases the held red frame, so the same pixel now reads close to
  // 0xFF0000.
  MarkWindowDrawn(id());
  EXPECT_TRUE(Near(Shown(), 0xFF0000, 8)) << std::hex << Shown();

  // Only a first frame waits.
  MarkWindowPending(id());
  Fill(D3DCOLOR_XRGB(0, 255, 0));
  Present();
  // Green shows at once even though the window was marked pending again.
  EXPECT_TRUE(Near(Shown(), 0x00FF00, 8)) << std::hex << Shown();
  // Clears the pending mark so that nothing stays held once the test ends.
  MarkWindowDrawn(id());
}

TEST_F(HeldFrameTest, DrawingAgainOrLettingGoDropsTheHeldFrameAndAWindowNotWaitedForShowsAtOnce) {
  Open(64, 64);
  const std::uint32_t before = Shown();
  MarkWindowPending(id());
  Fill(D3DCOLOR_XRGB(255, 0, 0));
  Present();
  Fill(D3DCOLOR_XRGB(0, 0, 255));  // the next frame, half made
  // The held red frame is dropped here instead of shown, and the blue that was only cleared into
  // the back buffer is not shown either, so the pixel keeps its earlier value.
  MarkWindowDrawn(id());
  EXPECT_EQ(before, Shown()) << "a frame shown that was not presented";
  Present();
  EXPECT_TRUE(Near(Shown(), 0x0000FF, 8)) << std::hex << Shown();

  // A new device in a new window that was never marked pending: its first frame shows without
  // waiting.
  device_.Release();
  Open(64, 64);
  Fill(D3DCOLOR_XRGB(255, 0, 255));
  Present();
  EXPECT_TRUE(Near(Shown(), 0xFF00FF, 8)) << std::hex << Shown();

  // A device let go before the dialog is drawn (its movie is gone) shows nothing then.
  device_.Release();
  Open(64, 64);
  const std::uint32_t fresh = Shown();
  MarkWindowPending(id());
  Fill(D3DCOLOR_XRGB(0, 255, 255));
  Present();
  // The device is released while its first frame is still held, so the later MarkWindowDrawn has
  // nothing left to show.
  device_.Release();
  MarkWindowDrawn(id());
  EXPECT_EQ(fresh, Shown()) << std::hex << Shown();
}

// The wait list over real X windows: a window waits only if it, or a window it sits inside, is
// pending, and each owner keeps a single deferred action.
TEST(WindowDrawn, WaitsForTheWindowAroundAndKeepsOneWaitPerOwner) {
  xcb_connection_t* x = SharedXcbConnection();
  ASSERT_NE(nullptr, x);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  const auto make = [&](xcb_window_t parent) {
    const xcb_window_t w = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, w, parent, 0, 0, 20, 20, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    return w;
  };
  // The tree is root > top > inner > child, with other beside top, so child is two levels inside
  // the pending top window.
  const xcb_window_t top = make(root), inner = make(top), child = make(inner), other = make(root);
  std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));  // made before asked about
  std::vector<int> ran;
  // Only the addresses of these two distinct objects are used, as owner keys; their values play no
  // part.
  const int ownerA = 0, ownerB = 0;

  EXPECT_FALSE(DeferUntilWindowDrawn(child, &ownerA, [&] { ran.push_back(0); })) << "nothing pending";
  MarkWindowPending(top);
  EXPECT_FALSE(DeferUntilWindowDrawn(other, &ownerA, [&] { ran.push_back(1); })) << "not inside the dialog";
  EXPECT_TRUE(DeferUntilWindowDrawn(child, &ownerA, [&] { ran.push_back(2); }));
  // The same owner deferring again replaces its earlier action, so 2 never runs.
  EXPECT_TRUE(DeferUntilWindowDrawn(child, &ownerA, [&] { ran.push_back(3); }));  // replaces 2
  EXPECT_TRUE(DeferUntilWindowDrawn(top, &ownerB, [&] { ran.push_back(4); }));
  // Marking a window that was never pending runs nothing.
  MarkWindowDrawn(other);
  EXPECT_TRUE(ran.empty());
  MarkWindowDrawn(top);
  // The expectation fixes the order: ownerA's action, deferred first, runs before ownerB's.
  EXPECT_EQ((std::vector<int>{3, 4}), ran);
  MarkWindowDrawn(top);  // twice: nothing left to run
  EXPECT_EQ(2u, ran.size());
  // After the drawn mark, top is no longer pending, so nothing is deferred and the action is not
  // run.
  EXPECT_FALSE(DeferUntilWindowDrawn(child, &ownerA, [&] { ran.push_back(5); }));

  // Destroying top also destroys inner and child, as X destroys every subwindow with its parent.
  xcb_destroy_window(x, top);
  xcb_destroy_window(x, other);
  xcb_flush(x);
}

}  // namespace
