/*
 * Builds a GL context ahead of the first device on a thread of its own and offers it to the
 * context pool. On Wayland that work goes to the EGL warm-up; otherwise it uses a GLX context for
 * the default visual. A single function-local WarmUp guards the state with one mutex. Start
 * launches the thread at most once until Rewind; the thread sets done_ under the mutex and
 * notifies finished_, and Wait and Finish block on that condition. A warm-up never started counts
 * as done, so waiting without Start returns at once.
 */
#include "glwarmup.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "EglWindowContext.h"
#include "GlContextPool.h"
#include "starttrace.h"
#include "uiwait.h"
#include "windowsystem.h"
#include "x11display.h"

namespace {

// Loads the driver and makes a context for the default visual with the device's objects on a
// thread of its own, while the process starts; the first device takes it from the pool.
class WarmUp {
 public:
  // The static instance's destruction joins a running thread, so exit waits for the driver work to
  // end.
  ~WarmUp() { Finish(); }
  void Start() {
    std::lock_guard lock(mutex_);
    // Repeat calls before Rewind do nothing; started_ stays true even when no thread could be
    // made.
    if (started_) return;
    started_ = true;
    try {
      // The thread captures this; that holds because Finish joins it before the instance is
      // destroyed.
      thread_ = std::thread([this] {
        Run();
        // done_ is set after Run returns whatever Run achieved, so waiters wake even when no
        // context was made.
        std::lock_guard done(mutex_);
        done_ = true;
        finished_.notify_all();
      });
    } catch (const std::system_error&) {
      // std::thread throws system_error when it cannot start one; marking done here keeps Wait and
      // Finish from blocking forever.
      done_ = true;  // no thread to be had: the first device does it all
    }
  }
  // (the user-interface thread answers meanwhile)
  bool Wait() {
    std::unique_lock lock(mutex_);
    // False only when WaitAnswering reports Closing; any other result means the predicate held.
    return WaitAnswering(lock, finished_, [this] { return Done(); }) != WaitResult::Closing;
  }
  // (from the thread that ends the process)
  void Finish() {
    {
      std::unique_lock lock(mutex_);
      finished_.wait(lock, [this] { return Done(); });
    }
    // The join happens outside the lock, since the thread takes mutex_ to set done_ before it
    // ends.
    if (thread_.joinable()) thread_.join();
  }
  // Finished, it may start again.
  void Rewind() {
    Finish();
    std::lock_guard lock(mutex_);
    // Cleared only after the join, so the next Start launches a fresh thread.
    started_ = done_ = false;
  }

 private:
  bool Done() const { return !started_ || done_; }
  static void Run() {
    if (OnWayland()) {
      WarmUpEgl();
      return;
    }
    Display* display = SharedXDisplay();
    // Each missing piece ends the thread quietly, leaving the first device to make its own
    // context.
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
    // A context that failed preparation or that the pool refused has no other holder, so it is
    // destroyed here.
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

void DrawWarmUpFrame(GlContextObjects& objects, int size) {
  GLuint texture = 0, buffer = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  const std::uint32_t texels[9] = {};
  // Nine zero texels and a single level (MAX_LEVEL 0) keep the texture complete under linear
  // filtering without mipmaps.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 3, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glSamplerParameteri(objects.sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(objects.sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(objects.sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(objects.sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindSampler(0, objects.sampler);
  // A strip's four corners as the plug-ins give them: x, y, z, u, v.
  const DeviceVertex vertices[] = {{-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}, {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}};
  glBindVertexArray(objects.vao);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
  BindDeviceVertices(buffer, 0, sizeof(DeviceVertex));
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  objects.fixed.SetMode(GlFixedFunctionProgram::Mode::Textured);
  objects.fixed.Use();
  objects.fixed.SetMatrix(identity);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glViewport(0, 0, size, size);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  StripAsTriangles strip;
  strip.Draw(0, 2);
  // glFinish makes the driver do the drawing, and the code it generates for this state, before
  // returning.
  glFinish();
  // Only the temporary buffer and texture go; the sampler, vertex array and program in objects
  // stay for the device.
  UnbindDeviceVertices();
  glDeleteBuffers(1, &buffer);
  glDeleteTextures(1, &texture);
}

void StartGlWarmUp() { TheWarmUp().Start(); }

void FinishGlWarmUp() { TheWarmUp().Finish(); }

bool WaitForGlWarmUp() { return TheWarmUp().Wait(); }

void RewindGlWarmUp() { TheWarmUp().Rewind(); }
