#include "glwarmup.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "GlContextPool.h"
#include "starttrace.h"
#include "uiwait.h"
#include "x11display.h"

namespace {

// Loads the driver and makes a context for the default visual with the device's objects on a
// thread of its own, while the process starts; the first device takes it from the pool.
class WarmUp {
 public:
  ~WarmUp() { Finish(); }
  void Start() {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    try {
      thread_ = std::thread([this] {
        Run();
        std::lock_guard done(mutex_);
        done_ = true;
        finished_.notify_all();
      });
    } catch (const std::system_error&) {
      done_ = true;  // no thread to be had: the first device does it all
    }
  }
  // (the user-interface thread answers meanwhile)
  bool Wait() {
    std::unique_lock lock(mutex_);
    return WaitAnswering(lock, finished_, [this] { return Done(); }) != WaitResult::Closing;
  }
  // (from the thread that ends the process)
  void Finish() {
    {
      std::unique_lock lock(mutex_);
      finished_.wait(lock, [this] { return Done(); });
    }
    if (thread_.joinable()) thread_.join();
  }
  // Finished, it may start again.
  void Rewind() {
    Finish();
    std::lock_guard lock(mutex_);
    started_ = done_ = false;
  }

 private:
  bool Done() const { return !started_ || done_; }
  static void Run() {
    Display* display = SharedXDisplay();
    if (!display || !HasGlx(display)) return;
    const int number = DefaultScreen(display);
    const VisualID visual = XVisualIDFromVisual(DefaultVisual(display, number));
    xcb_visualtype_t type{};
    const int screen = FindScreen(SharedXcbConnection(), RootWindow(display, number), visual, &type);
    if (screen < 0) return;
    GLXFBConfig config = nullptr;
    GLXContext context = CreateContext(display, screen, type, DefaultDepth(display, number), &config);
    if (!context) return;
    TraceStage("GL context made ahead");
    GlContextObjects objects;
    const bool built = PrepareContext(display, config, context, &objects);
    TraceStage("GL warm-up drawn");
    if (!built || !gl_context_pool::Offer(IdleContext{context, visual, screen, None, 0, 0, objects}))
      glXDestroyContext(display, context);
  }

  std::mutex mutex_;
  std::condition_variable finished_;
  bool started_ = false;
  bool done_ = false;
  std::thread thread_;
};

WarmUp& TheWarmUp() {
  static WarmUp warmUp;
  return warmUp;
}

}  // namespace

void StartGlWarmUp() { TheWarmUp().Start(); }

void FinishGlWarmUp() { TheWarmUp().Finish(); }

bool WaitForGlWarmUp() { return TheWarmUp().Wait(); }

void RewindGlWarmUp() { TheWarmUp().Rewind(); }
