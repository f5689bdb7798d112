// The Direct3D object: the default X screen as the one adapter, and the test switches.
#include <atomic>
#include <new>

#include "ComObject.h"
#include "D3D9Device.h"
#include "EglWindowContext.h"
#include "GlxWindowContext.h"
#include "d3d9.h"

namespace {

// Process-wide test switches and counters that devices read through d3d9_testing. They are atomic
// because any thread may call a device.
std::atomic<bool> g_reportPow2{false};
std::atomic<bool> g_cpuFrameCopies{true};
std::atomic<std::uint64_t> g_copies{0}, g_copyNs{0}, g_presents{0}, g_presentNs{0};
std::atomic<d3d9_testing::LossState> g_loss{d3d9_testing::LossState::None};

class Direct3D9 final : public IDirect3D9, private RefCounted {
 public:
  explicit Direct3D9(D3DDISPLAYMODE mode) : mode_(mode) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return QueryFace<IDirect3D9>(this, riid, IID_IDirect3D9, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* pMode) override {
    if (adapter != D3DADAPTER_DEFAULT || !pMode) return D3DERR_INVALIDCALL;
    *pMode = mode_;
    return S_OK;
  }

  // A fixed non-null handle stands for the only monitor.
  HMONITOR GetAdapterMonitor(UINT adapter) override {
    // One adapter: the default screen, named by a constant handle.
    return adapter == D3DADAPTER_DEFAULT ? reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(1)) : nullptr;
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND hFocusWindow, DWORD,
                       D3DPRESENT_PARAMETERS* pParameters, IDirect3DDevice9** ppDevice) override {
    // Only the default adapter and HAL are accepted. Before the windowed check, the output is
    // already cleared.
    if (!ppDevice || !pParameters || adapter != D3DADAPTER_DEFAULT || deviceType != D3DDEVTYPE_HAL)
      return D3DERR_INVALIDCALL;
    *ppDevice = nullptr;
    // The device window falls back to the focus window.
    HWND window = pParameters->hDeviceWindow ? pParameters->hDeviceWindow : hFocusWindow;
    // A window that is gone fails in Create.
    if (!pParameters->Windowed) return D3DERR_INVALIDCALL;
    // Clears any injected loss, so each new device starts with no loss.
    g_loss = d3d9_testing::LossState::None;
    return Device9::Create(window, pParameters->BackBufferWidth, pParameters->BackBufferHeight, mode_, ppDevice);
  }

 private:
  ~Direct3D9() override = default;
  D3DDISPLAYMODE mode_;
};

}  // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  // Returns null on a version mismatch or when the screen size cannot be read. Otherwise the mode
  // is the screen's size at 60 Hz in X8R8G8B8.
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  unsigned width = 0, height = 0;
  if (!QueryDefaultScreenSize(&width, &height)) return nullptr;
  return new (std::nothrow) Direct3D9(D3DDISPLAYMODE{width, height, 60, D3DFMT_X8R8G8B8});
}

namespace d3d9_testing {
void SetReportPow2Textures(bool on) { g_reportPow2 = on; }
void SetDeviceLoss(LossState state) { g_loss = state; }
void SetCpuFrameCopies(bool on) { g_cpuFrameCopies = on; }
bool ReportPow2Textures() { return g_reportPow2; }
bool CpuFrameCopies() { return g_cpuFrameCopies; }
DeviceTimes GetDeviceTimes() { return DeviceTimes{g_copies, g_copyNs, g_presents, g_presentNs}; }
// Clears every counter together; the zero is assigned from right to left.
void ResetDeviceTimes() { g_copies = g_copyNs = g_presents = g_presentNs = 0; }
unsigned DevicesOnContextMadeAhead() { return GlxWindowContext::OpenedOnContextMadeAhead(); }
void ForgetContexts() {
  GlxWindowContext::ForgetIdleContexts();
  ForgetIdleEglContexts();
}
void AddCopyTime(std::uint64_t ns) {
  // The count and the total are updated separately, so GetDeviceTimes may read them at slightly
  // different moments.
  ++g_copies;
  g_copyNs += ns;
}
void AddPresentTime(std::uint64_t ns) {
  ++g_presents;
  g_presentNs += ns;
}
LossState CurrentDeviceLoss() { return g_loss; }
}  // namespace d3d9_testing
