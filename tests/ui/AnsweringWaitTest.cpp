// A wait of the user-interface thread inside a call of the program: input for the windows the
// program marked as answering runs at once; every other message for any window waits for the
// call's end, in order; a close asked for by that input ends the wait.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "ForeignWindow.h"
#include "QtWindowHost.h"
#include "UiTestSupport.h"
#include "uiwait.h"

namespace {

constexpr UINT WM_TEST = WM_APP + 9;
bool g_waiting = false;

struct Seen {
  UINT message;
  bool duringWait;
};

// Records what it gets; the window manager's close request is only recorded.
class CRecordingWnd : public CWnd {
 public:
  std::vector<Seen> seen;
  bool closeOnKey = false;  // as the saver does: WM_CLOSE posted at the first key
  int Count(UINT m, bool duringWait) const {
    int n = 0;
    for (const Seen& s : seen) n += s.message == m && s.duringWait == duringWait;
    return n;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    seen.push_back({message, g_waiting});
    if (message == WM_KEYDOWN && closeOnKey) PostMessageW(WM_CLOSE, 0, 0);
    if (message == WM_SYSCOMMAND) return 0;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// A wait on a condition another thread sets after `after`, or never.
WaitResult Wait(std::chrono::milliseconds after, std::chrono::milliseconds timeout) {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::thread worker;
  if (after.count() >= 0) {
    worker = std::thread([&] {
      std::this_thread::sleep_for(after);
      std::lock_guard lock(mutex);
      done = true;
      changed.notify_all();
    });
  }
  std::unique_lock lock(mutex);
  g_waiting = true;
  const WaitResult result = WaitAnswering(lock, changed, [&] { return done; }, timeout);
  g_waiting = false;
  lock.unlock();
  if (worker.joinable()) worker.join();
  return result;
}

std::unique_ptr<CRecordingWnd> TopLevel(int x, bool answering) {
  auto wnd = std::make_unique<CRecordingWnd>();
  if (!wnd->CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, CRect(x, 0, x + 300, 200), nullptr, 0)) return nullptr;
  if (answering) AnswerInputDuringWaits(wnd->m_hWnd);
  return wnd;
}

enum class Kind { Saver, Monitor, DialogWithPreview, Hosted };

// The windows of one kind: `target` gets the window's own messages, `top` (its top-level
// window, the same one but for the preview) those of top-level windows.
struct Scene {
  std::unique_ptr<CRecordingWnd> saver;  // an answering window beside the one looked at
  std::unique_ptr<ForeignWindow> host;   // (goes after the window inside it)
  std::unique_ptr<CRecordingWnd> top;
  std::unique_ptr<CRecordingWnd> child;
  CRecordingWnd* target = nullptr;
};

bool Make(Kind kind, bool besideSaver, Scene* scene) {
  if (besideSaver && !(scene->saver = TopLevel(0, true))) return false;
  switch (kind) {
    case Kind::Saver:
      scene->target = scene->saver.get();
      return true;
    case Kind::Monitor:
      scene->top = TopLevel(320, true);
      break;
    case Kind::DialogWithPreview:
      scene->top = TopLevel(320, false);
      if (!scene->top) return false;
      scene->child = std::make_unique<CRecordingWnd>();
      if (!scene->child->CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 90), scene->top.get(), 0))
        return false;
      scene->target = scene->child.get();
      return true;
    case Kind::Hosted: {
      scene->host = std::make_unique<ForeignWindow>(200, 150);
      scene->top = std::make_unique<CRecordingWnd>();
      if (!scene->top->CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 150),
                                CWnd::FromHandle(scene->host->hwnd()), 0))
        return false;
      break;
    }
  }
  scene->target = scene->top.get();
  return scene->top != nullptr;
}

// What each kind of message is caused by, from outside the program, so that it arrives while
// the wait runs (Qt events posted or a Qt timer fired then; messages posted before it).
struct Cause {
  const char* name;
  std::vector<UINT> messages;
  std::function<void(CRecordingWnd& target, CRecordingWnd& top)> cause;
};

const std::vector<Cause>& Causes() {
  static const std::vector<Cause> causes = {
      {"input", {WM_KEYDOWN},
       [](CRecordingWnd& w, CRecordingWnd&) {
         QCoreApplication::postEvent(w.GetWidget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier));
       }},
      {"paint", {WM_PAINT}, [](CRecordingWnd& w, CRecordingWnd&) { w.Invalidate(FALSE); }},
      {"resize", {WM_SIZE},
       [](CRecordingWnd& w, CRecordingWnd&) {
         QWidget* widget = w.GetWidget();
         QTimer::singleShot(0, widget, [widget] { widget->resize(widget->width() - 8, widget->height()); });
       }},
      {"timer", {WM_TIMER}, [](CRecordingWnd& w, CRecordingWnd&) { w.SetTimer(7, 10, nullptr); }},
      {"posted", {WM_TEST}, [](CRecordingWnd& w, CRecordingWnd&) { w.PostMessageW(WM_TEST, 0, 0); }},
      {"activation", {WM_ACTIVATE, WM_ACTIVATEAPP},
       [](CRecordingWnd&, CRecordingWnd& top) {
         QCoreApplication::postEvent(top.GetWidget(), new QEvent(QEvent::WindowDeactivate));
         QTimer::singleShot(0, [] { uihost::BroadcastActivateApp(false); });
       }},
      {"display change", {WM_DISPLAYCHANGE},
       [](CRecordingWnd&, CRecordingWnd&) {
         QTimer::singleShot(0, [] { uihost::PostToTopLevel(WM_DISPLAYCHANGE, 32, 0); });
       }},
      {"close", {WM_SYSCOMMAND},
       [](CRecordingWnd&, CRecordingWnd& top) { QCoreApplication::postEvent(top.GetWidget(), new QCloseEvent); }},
  };
  return causes;
}

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::Saver: return "saver";
    case Kind::Monitor: return "monitor";
    case Kind::DialogWithPreview: return "dialog with its preview";
    case Kind::Hosted: return "hosted";
  }
  return "";
}

}  // namespace

// Message kind x window kind: input for the saver's windows (the primary's and another
// monitor's) during the wait, everything else after it. A dialog and a host's window are
// looked at alone (the program's case: nothing answers, the wait is plain) and beside an
// answering window (Qt runs during the wait, the gate holds their messages).
TEST(AnsweringWait, OnlyInputForAnsweringWindowsRunsDuringTheWait) {
  struct Column {
    Kind kind;
    bool besideSaver;
  };
  const Column columns[] = {{Kind::Saver, true},
                            {Kind::Monitor, true},
                            {Kind::DialogWithPreview, false},
                            {Kind::DialogWithPreview, true},
                            {Kind::Hosted, false},
                            {Kind::Hosted, true}};
  for (const Column& column : columns) {
    SCOPED_TRACE(std::string(Name(column.kind)) + (column.besideSaver ? ", beside the saver" : ", alone"));
    Scene scene;
    ASSERT_TRUE(Make(column.kind, column.besideSaver, &scene));
    CRecordingWnd& top = scene.top ? *scene.top : *scene.target;
    Pump(20);
    scene.target->seen.clear();
    top.seen.clear();

    for (const Cause& cause : Causes()) cause.cause(*scene.target, top);
    EXPECT_EQ(Wait(std::chrono::milliseconds(400), std::chrono::milliseconds(20000)), WaitResult::Ready);

    const bool answers = column.kind == Kind::Saver || column.kind == Kind::Monitor;
    auto count = [&](UINT m, bool during) {
      return scene.target->Count(m, during) + (&top != scene.target ? top.Count(m, during) : 0);
    };
    for (const Cause& cause : Causes()) {
      const bool during = answers && cause.messages.front() == WM_KEYDOWN;
      for (UINT m : cause.messages) {
        SCOPED_TRACE(cause.name);
        if (during) {
          EXPECT_GT(count(m, true), 0) << "delivered during the wait";
        } else {
          EXPECT_EQ(count(m, true), 0) << "not delivered during the wait";
          EXPECT_TRUE(PumpUntil([&] { return count(m, false) > 0; }, 200)) << "delivered after the wait";
        }
      }
    }
    scene.target->KillTimer(7);
    Pump(5);
  }
}

// Input ends the wait: the saver posts WM_CLOSE at a real key, and the wait ends as closing;
// what was held then comes in the order it was posted, before that close.
TEST(AnsweringWait, AKeyThatClosesTheSaverEndsTheWait) {
  auto* wnd = new CRecordingWnd;
  wnd->closeOnKey = true;
  ASSERT_TRUE(wnd->CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
  AnswerInputDuringWaits(wnd->m_hWnd);
  ASSERT_TRUE(RunTool("xdotool mousemove 100 100"));
  ASSERT_TRUE(PumpUntil([&] { return wnd->GetWidget()->isActiveWindow(); }));
  Pump(5);
  wnd->seen.clear();

  ASSERT_TRUE(wnd->PostMessageW(WM_TEST, 0, 0));
  std::thread key([] { RunTool("xdotool sleep 0.3 key a"); });
  const WaitResult result = Wait(std::chrono::milliseconds(-1), std::chrono::milliseconds(20000));
  key.join();

  EXPECT_EQ(result, WaitResult::Closing);
  EXPECT_EQ(wnd->Count(WM_KEYDOWN, true), 1);
  EXPECT_EQ(wnd->Count(WM_CLOSE, true), 0);
  EXPECT_EQ(Wait(std::chrono::milliseconds(0), std::chrono::milliseconds(20000)), WaitResult::Closing)
      << "a wait that starts while closing ends at once";
  ASSERT_TRUE(PumpUntil([&] { return wnd->m_hWnd == nullptr; }));
  std::vector<UINT> after;
  for (const Seen& s : wnd->seen)
    if (!s.duringWait && (s.message == WM_TEST || s.message == WM_CLOSE)) after.push_back(s.message);
  EXPECT_EQ(after, (std::vector<UINT>{WM_TEST, WM_CLOSE}));
  delete wnd;
}
