// An allocator-presenter that records every call the renderer makes and checks its
// arguments inside the callback (sizes, flags, thread). It allocates through the renderer's
// AllocateSurfaceHelper like the program's allocator-presenter: texture surfaces first, then
// offscreen surfaces when those are refused.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MemoryDevice.h"
#include "dshow.h"

// Every renderer callback takes mutex_, records what it saw and stores failed checks in errors_
// rather than asserting, so tests read them afterwards through Errors.
class Recorder final : public IVMRSurfaceAllocator9, public IVMRImagePresenter9 {
 public:
  // Counts live recorders, as g_liveObjects counts device objects.
  static inline std::atomic<int> live{0};

  struct Allocation {
    VMR9AllocationInfo info;  // as asked, before the texture flag was added
    DWORD buffers;
    bool texture;  // texture surfaces were made (else offscreen ones)
    // Whether InitializeDevice ran on the thread that constructed the recorder.
    bool onUiThread;
  };
  struct Presentation {
    REFERENCE_TIME start, end;
    SIZE aspect;
    RECT src;
    memdev::Surface::Pixel centre;
    memdev::Surface::Pixel quadrants[4];  // centres of the top-left, top-right, bottom-left, bottom-right quarters
    YuvColorInfo color;
    D3DFORMAT format;
  };

  // Options, set before the graph is built.
  bool refuseYuv = false;        // InitializeDevice fails for YUV formats
  int changeDeviceAtPresent = 0;  // on this PresentImage (1-based) hand the renderer a new device

  // The constructing thread counts as the UI thread. Attach adopts the new device's initial count
  // of 1 without adding one.
  Recorder() : ui_(std::this_thread::get_id()) {
    device_.Attach(new memdev::Device);
    ++live;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IVMRSurfaceAllocator9) {
      *ppv = static_cast<IVMRSurfaceAllocator9*>(this);
    } else if (riid == IID_IVMRImagePresenter9) {
      *ppv = static_cast<IVMRImagePresenter9*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    // A reference is added only after an interface matched.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT InitializeDevice(DWORD_PTR id, VMR9AllocationInfo* info, DWORD* count) override {
    std::lock_guard lock(mutex_);
    Check(id == kUserId, "InitializeDevice: user id");
    Check(info && count && *count >= 1, "InitializeDevice: arguments");
    Check(info->dwWidth > 0 && info->dwHeight > 0 && info->szNativeSize.cx > 0, "InitializeDevice: size");
    Check(info->szAspectRatio.cx > 0 && info->szAspectRatio.cy > 0, "InitializeDevice: aspect");
    Check(info->MinBuffers >= 1, "InitializeDevice: MinBuffers");
    // Copied before dwFlags changes below, and recorded even when the call fails, so every request
    // appears in allocations.
    Allocation a{*info, *count, false, std::this_thread::get_id() == ui_};
    // Surfaces from an earlier allocation are dropped before the table is refilled.
    ReleaseSurfaces();
    const bool yuv = info->Format == D3DFMT_YV12 || info->Format == D3DFMT_NV12;
    // Refused without calling AllocateSurfaceHelper, so no surface is made.
    if (refuseYuv && yuv) {
      allocations.push_back(a);
      return E_FAIL;
    }
    surfaces_.assign(*count, nullptr);
    // Texture surfaces are tried first; on failure the same info is retried with the offscreen
    // flag in place of the texture one.
    info->dwFlags |= VMR9AllocFlag_TextureSurface;
    HRESULT hr = notify_->AllocateSurfaceHelper(info, count, surfaces_.data());
    // True only when the first, texture attempt succeeded.
    a.texture = SUCCEEDED(hr);
    if (FAILED(hr)) {
      info->dwFlags = (info->dwFlags & ~VMR9AllocFlag_TextureSurface) | VMR9AllocFlag_OffscreenSurface;
      hr = notify_->AllocateSurfaceHelper(info, count, surfaces_.data());
    }
    if (SUCCEEDED(hr)) {
      // A successful helper call must fill every slot of the table.
      for (IDirect3DSurface9* s : surfaces_) Check(s != nullptr, "AllocateSurfaceHelper: null surface");
    }
    allocations.push_back(a);
    return hr;
  }
  HRESULT TerminateDevice(DWORD_PTR id) override {
    std::lock_guard lock(mutex_);
    Check(id == kUserId, "TerminateDevice: user id");
    ++terminations;
    ReleaseSurfaces();
    return S_OK;
  }
  HRESULT GetSurface(DWORD_PTR id, DWORD index, DWORD, IDirect3DSurface9** surface) override {
    std::lock_guard lock(mutex_);
    Check(id == kUserId, "GetSurface: user id");
    // GetSurface and PresentImage must come from a thread other than the constructing one.
    Check(std::this_thread::get_id() != ui_, "GetSurface on the UI thread");
    if (!surface) return E_POINTER;
    if (index >= surfaces_.size()) {
      Check(false, "GetSurface: index outside the table");
      return E_FAIL;
    }
    *surface = surfaces_[index];
    // The caller gets its own reference; the table keeps its own.
    if (*surface) (*surface)->AddRef();
    return S_OK;
  }
  HRESULT AdviseNotify(IVMRSurfaceAllocatorNotify9* notify) override {
    std::lock_guard lock(mutex_);
    notify_ = notify;
    // Hands the recorder's current device to the renderer, with no monitor.
    return notify_->SetD3DDevice(device_, nullptr);
  }

  HRESULT StartPresenting(DWORD_PTR) override {
    // Atomic counters, so no lock is taken.
    ++starts;
    return S_OK;
  }
  HRESULT StopPresenting(DWORD_PTR) override {
    ++stops;
    return S_OK;
  }
  HRESULT PresentImage(DWORD_PTR id, VMR9PresentationInfo* info) override {
    std::lock_guard lock(mutex_);
    Check(id == kUserId, "PresentImage: user id");
    Check(std::this_thread::get_id() != ui_, "PresentImage on the UI thread");
    Check(info && info->lpSurf, "PresentImage: no surface");
    // The failed check is recorded first; the return avoids using a null pointer.
    if (!info || !info->lpSurf) return E_POINTER;
    Check(info->rtEnd > info->rtStart, "PresentImage: times");
    bool ours = false;
    // The surface must be one from the current allocation.
    for (IDirect3DSurface9* s : surfaces_) ours |= s == info->lpSurf;
    Check(ours, "PresentImage: a surface that GetSurface did not hand out");
    auto* surface = static_cast<memdev::Surface*>(info->lpSurf);
    // Unequal counts mean the writer left the surface locked.
    Check(surface->locks == surface->unlocks, "PresentImage: surface still locked");
    const int w = info->rcSrc.right, h = info->rcSrc.bottom;
    Check(w > 0 && h > 0 && static_cast<UINT>(w) <= surface->width && static_cast<UINT>(h) <= surface->height,
          "PresentImage: source rectangle");
    // Sampling uses right and bottom as the picture size. For 320 x 240: centre (160, 120),
    // quadrants (80, 60), (240, 60), (80, 180), (240, 180).
    presentations.push_back({info->rtStart, info->rtEnd, info->szAspectRatio, info->rcSrc, surface->At(w / 2, h / 2),
                             {surface->At(w / 4, h / 4), surface->At(3 * w / 4, h / 4), surface->At(w / 4, 3 * h / 4),
                              surface->At(3 * w / 4, 3 * h / 4)},
                             surface->colorInfo, surface->format});
    // The size is the 1-based count after the push, so the default 0 never matches.
    if (static_cast<int>(presentations.size()) == changeDeviceAtPresent) {
      // Attach releases the old device and adopts the new one's count; the renderer is then told
      // of the change.
      device_.Attach(new memdev::Device);
      notify_->ChangeD3DDevice(device_, nullptr);
    }
    return S_OK;
  }

  // Any thread.
  std::vector<Presentation> Presentations() {
    std::lock_guard lock(mutex_);
    return presentations;
  }
  std::vector<Allocation> Allocations() {
    std::lock_guard lock(mutex_);
    return allocations;
  }
  std::vector<std::string> Errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }
  // No reference is added; the pointer stays valid while the recorder holds the device.
  memdev::Device* Device() { return device_; }

  // Every callback checks its id against this.
  static constexpr DWORD_PTR kUserId = 0xACDCACDC;
  std::atomic<int> starts{0}, stops{0}, terminations{0};
  std::vector<Allocation> allocations;
  std::vector<Presentation> presentations;

 private:
  ~Recorder() {
    ReleaseSurfaces();
    --live;
  }
  // Called with mutex_ held, which guards errors_.
  void Check(bool ok, const char* what) {
    if (!ok) errors_.push_back(what);
  }
  // Releasing a texture level releases its texture's count.
  void ReleaseSurfaces() {
    for (IDirect3DSurface9*& s : surfaces_) {
      if (s) s->Release();
      s = nullptr;
    }
    surfaces_.clear();
  }

  std::atomic<ULONG> refs_{1};
  std::thread::id ui_;
  // Recursive, so a thread holding it can lock it again: a call back into the recorder from inside
  // a locked method does not deadlock.
  std::recursive_mutex mutex_;
  CComPtr<memdev::Device> device_;
  CComPtr<IVMRSurfaceAllocatorNotify9> notify_;
  std::vector<IDirect3DSurface9*> surfaces_;
  std::vector<std::string> errors_;
};
