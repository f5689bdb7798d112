// A wait of the user-interface thread inside a call of the program: input reaches the saver's
// windows at once, everything else that would run the program's code waits for the call's
// end, and a close asked for by that input ends the wait.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWidget>
#include <atomic>
#include <thread>

#include "UiTestSupport.h"
#include "uiwait.h"

namespace {

constexpr UINT WM_TEST = WM_APP + 9;
bool g_waiting = false;

struct Seen {
  UINT message;
  bool duringWait;
};

// Closes on the first key, as the saver does: by posting WM_CLOSE.
class CSaverLikeWnd : public CWnd {
 public:
  std::vector<Seen> seen;
  int Count(UINT m, bool duringWait) const {
    int n = 0;
    for (const Seen& s : seen) n += s.message == m && s.duringWait == duringWait;
    return n;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    seen.push_back({message, g_waiting});
    if (message == WM_KEYDOWN) PostMessageW(WM_CLOSE, 0, 0);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Counts the keys a widget that is not one of the saver's windows receives.
class KeyCounter : public QWidget {
 public:
  int duringWait = 0, after = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++(g_waiting ? duringWait : after); }
};

bool Wait(std::mutex& mutex, std::condition_variable& changed, const std::function<bool()>& ready,
          std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex);
  g_waiting = true;
  const bool result = WaitAnswering(lock, changed, ready, timeout);
  g_waiting = false;
  return result;
}

}  // namespace

TEST(AnsweringWait, InputEndsTheWaitWhileMessagesTimersAndPaintWaitForItsEnd) {
  auto* wnd = new CSaverLikeWnd;
  ASSERT_TRUE(wnd->CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
  ASSERT_TRUE(RunTool("xdotool mousemove 100 100"));
  ASSERT_TRUE(PumpUntil([&] { return wnd->GetWidget()->isActiveWindow(); }));
  Pump(5);
  wnd->seen.clear();

  ASSERT_TRUE(wnd->PostMessageW(WM_TEST, 0, 0));
  ASSERT_NE(wnd->SetTimer(1, 10, nullptr), 0u);
  wnd->Invalidate(FALSE);
  std::thread key([] { RunTool("xdotool sleep 0.3 key a"); });
  std::mutex mutex;
  std::condition_variable changed;
  const bool ready = Wait(mutex, changed, [] { return false; }, std::chrono::milliseconds(20000));
  key.join();

  EXPECT_FALSE(ready) << "the close ends the wait";
  EXPECT_EQ(wnd->Count(WM_KEYDOWN, true), 1);
  for (UINT held : {WM_TEST, WM_TIMER, WM_PAINT, WM_CLOSE}) EXPECT_EQ(wnd->Count(held, true), 0) << held;
  // Once the call is over they come, in the order they were posted.
  ASSERT_TRUE(PumpUntil([&] { return wnd->m_hWnd == nullptr; }));
  std::vector<UINT> after;
  for (const Seen& s : wnd->seen)
    if (!s.duringWait && (s.message == WM_TEST || s.message == WM_CLOSE)) after.push_back(s.message);
  EXPECT_EQ(after, (std::vector<UINT>{WM_TEST, WM_CLOSE}));
  delete wnd;
}

// Waits that end when ready, with a key pressed in the middle: for a window that is not one of
// the saver's, it comes after the wait; with a window inside another (as the settings dialog's
// preview is), nothing is answered, not even the saver's own windows.
TEST(AnsweringWait, OtherWindowsAndWindowsInsideOthersGetNothingUntilTheEnd) {
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "a window inside another" : "a window that is not the saver's");
    auto* saver = new CSaverLikeWnd;
    ASSERT_TRUE(saver->CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    CSaverLikeWnd child;  // (the focus may be on it)
    KeyCounter other;
    if (inside) {
      ASSERT_TRUE(child.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 30), saver, 0));
      saver->GetWidget()->activateWindow();
      ASSERT_TRUE(PumpUntil([&] { return saver->GetWidget()->isActiveWindow(); }));
    } else {
      other.setGeometry(500, 0, 300, 200);
      other.show();
      other.activateWindow();
      ASSERT_TRUE(PumpUntil([&] { return other.isActiveWindow(); }));
    }
    Pump(5);
    saver->seen.clear();

    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      RunTool("xdotool key b");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::lock_guard lock(mutex);
      done = true;
      changed.notify_all();
    });
    const bool ready = Wait(mutex, changed, [&] { return done.load(); }, std::chrono::milliseconds(20000));
    worker.join();

    EXPECT_TRUE(ready);
    if (inside) {
      EXPECT_EQ(saver->Count(WM_KEYDOWN, true) + child.Count(WM_KEYDOWN, true), 0);
      EXPECT_TRUE(PumpUntil([&] { return saver->Count(WM_KEYDOWN, false) + child.Count(WM_KEYDOWN, false) == 1; }))
          << "the key comes after the wait";
    } else {
      EXPECT_EQ(other.duringWait, 0);
      EXPECT_TRUE(PumpUntil([&] { return other.after == 1; }));
    }
    Pump(5);
    if (saver->m_hWnd) saver->DestroyWindow();
    delete saver;
  }
}
