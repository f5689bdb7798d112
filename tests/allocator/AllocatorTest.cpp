/*
 * Tests the VMR-9 surface allocator and presenter against a recorder that plays the renderer,
 * making surfaces on whatever device the allocator hands it. Each test builds the allocator on a
 * 240 x 180 window with the Split3x3 grid plug-in and advises the recorder, which must see exactly
 * one SetD3DDevice. The tests then follow the renderer's order of calls: InitializeDevice,
 * GetSurface, fill, PresentImage. After presenting they capture the window and compare the middle
 * plane's pixel. Hooks in d3d9_testing simulate power-of-two texture devices and device loss.
 * TearDown resets those hooks and checks that every reference has come back.
 */
#include "video/KrVmrSurfaceAllocator.h"

#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GlTestSupport.h"

namespace {

// Stands in for the renderer's side: makes surfaces on the device it was given, as the
// renderer does, records every call and checks its arguments.
class RecorderNotify final : public IVMRSurfaceAllocatorNotify9 {
 public:
  // Hands out this object for IUnknown and the notify interface and adds a reference, so refs
  // counts every reference still held; any other IID nulls the output.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IVMRSurfaceAllocatorNotify9) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts only move up and down; the object lives in the fixture and is never deleted, so
  // TearDown can demand refs is back to 1.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }

  HRESULT AdviseSurfaceAllocator(DWORD_PTR, IVMRSurfaceAllocator9*) override { return E_NOTIMPL; }
  // The device kept here is the one AllocateSurfaceHelper creates surfaces on; SetUp expects
  // AdviseNotify to call this once.
  HRESULT SetD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) override {
    EXPECT_NE(device, nullptr);
    EXPECT_NE(monitor, nullptr);
    ++setDeviceCalls;
    this->device = device;
    return S_OK;
  }
  // A change must bring a device other than the one held, and the counter lets the device-loss
  // test see exactly one rebuild.
  HRESULT ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) override {
    EXPECT_NE(device, nullptr);
    EXPECT_NE(monitor, nullptr);
    EXPECT_NE(device, this->device.p());
    ++changeDeviceCalls;
    this->device = device;
    return S_OK;
  }
  // On a failure the slots filled so far are released and nulled before returning, so the caller
  // never gets a half-filled array.
  HRESULT AllocateSurfaceHelper(VMR9AllocationInfo* info, DWORD* count, IDirect3DSurface9** slots) override {
    EXPECT_NE(slots, nullptr);
    EXPECT_GT(*count, 0u);
    requests.push_back(*info);
    for (DWORD i = 0; i < *count; ++i) {
      // Every slot must arrive empty: the allocator has to release and null its old surfaces
      // before asking again.
      EXPECT_EQ(slots[i], nullptr) << "slot " << i << " not emptied before allocating";
      HRESULT hr;
      // Fails texture requests with E_FAIL to push the allocator into its plain-surface retry.
      if ((info->dwFlags & VMR9AllocFlag_TextureSurface) && refuseTextures) {
        hr = E_FAIL;
      } else if (info->dwFlags & VMR9AllocFlag_TextureSurface) {
        CComPtr<IDirect3DTexture9> texture;
        hr = device->CreateTexture(info->dwWidth, info->dwHeight, 1, 0, info->Format, D3DPOOL_DEFAULT, &texture,
                                   nullptr);
        // The slot takes its own reference to level 0; the local texture pointer drops its
        // reference at the end of the iteration.
        if (SUCCEEDED(hr)) hr = texture->GetSurfaceLevel(0, &slots[i]);
      } else {
        hr = device->CreateOffscreenPlainSurface(info->dwWidth, info->dwHeight, info->Format, D3DPOOL_DEFAULT,
                                                 &slots[i], nullptr);
      }
      if (FAILED(hr)) {
        for (DWORD j = 0; j < i; ++j) {
          slots[j]->Release();
          slots[j] = nullptr;
        }
        return hr;
      }
    }
    return S_OK;
  }

  bool refuseTextures = false;  // a renderer that cannot make texture surfaces
  // Starts at 1 for the fixture's own reference, which TearDown expects to be the only one left.
  ULONG refs = 1;
  int setDeviceCalls = 0;
  int changeDeviceCalls = 0;
  // Holds a reference to the current device; TearDown detaches it and expects its Release to
  // return 0.
  CComPtr<IDirect3DDevice9> device;
  std::vector<VMR9AllocationInfo> requests;
};

class AllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 240 x 180, so the middle plane of the 3 x 3 grid is centred at (120, 90).
    window_ = std::make_unique<TestWindow>(240, 180);
    settings_.plugin = LoadGridPlugin("Split3x3");
    bool ok = false;
    // Success comes back through ok; the test owns the one starting reference and releases it in
    // TearDown.
    allocator_ = new CKrVmrSurfaceAllocator(window_->hwnd(), ok, &settings_);
    ASSERT_TRUE(ok);
    ASSERT_EQ(allocator_->AdviseNotify(&notify_), S_OK);
    ASSERT_EQ(notify_.setDeviceCalls, 1);
  }

  // Every reference is back: the allocator goes with its last release, the notifier holds no
  // reference, and the device goes with the renderer's.
  void TearDown() override {
    // Clears the simulated device states so they cannot carry into the next test.
    d3d9_testing::SetReportPow2Textures(false);
    d3d9_testing::SetDeviceLoss(d3d9_testing::LossState::None);
    if (allocator_) {
      // Must reach 0: any reference taken through QueryInterface and not released would show up
      // here.
      EXPECT_EQ(static_cast<IVMRSurfaceAllocator9*>(allocator_)->Release(), 0u);
    }
    EXPECT_EQ(notify_.refs, 1u);
    if (notify_.device) {
      // Detach hands over the reference without releasing it, so the return value counts what is
      // left; 0 means the allocator and every surface let go of the device.
      EXPECT_EQ(notify_.device.Detach()->Release(), 0u);
    }
  }

  // Flags stay zero so the allocator picks the surface kind; MinBuffers is 3 and both sizes match
  // the frame.
  VMR9AllocationInfo Request(DWORD width, DWORD height, D3DFORMAT format) {
    VMR9AllocationInfo info{};
    info.dwWidth = width;
    info.dwHeight = height;
    info.Format = format;
    info.Pool = D3DPOOL_DEFAULT;
    info.MinBuffers = 3;
    info.szAspectRatio = SIZE{LONG(width), LONG(height)};
    info.szNativeSize = info.szAspectRatio;
    return info;
  }

  // Writes a solid frame into a surface the way the renderer does, for RGB or YV12.
  void FillSurface(IDirect3DSurface9* surface, std::uint32_t rgb, BYTE y, BYTE u, BYTE v) {
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(surface->GetDesc(&desc), S_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK);
    auto* bits = static_cast<BYTE*>(locked.pBits);
    // YV12 is the Y plane of Pitch x Height bytes, then V, then U, each at half pitch and half
    // height; with pitch 64 and height 48, Y takes 3072 bytes, V 768 from 3072 and U 768 from
    // 3840.
    if (desc.Format == D3DFMT_YV12) {
      std::memset(bits, y, locked.Pitch * desc.Height);
      std::memset(bits + locked.Pitch * desc.Height, v, locked.Pitch / 2 * desc.Height / 2);
      std::memset(bits + locked.Pitch * desc.Height + locked.Pitch / 2 * desc.Height / 2, u,
                  locked.Pitch / 2 * desc.Height / 2);
    } else {
      // RGB rows start Pitch bytes apart, which can be more than four bytes times the width.
      for (UINT row = 0; row < desc.Height; ++row)
        for (UINT x = 0; x < desc.Width; ++x) reinterpret_cast<std::uint32_t*>(bits + row * locked.Pitch)[x] = rgb;
    }
    ASSERT_EQ(surface->UnlockRect(), S_OK);
  }

  HRESULT Present(IDirect3DSurface9* surface, SIZE aspect) {
    VMR9PresentationInfo info{};
    info.lpSurf = surface;
    info.szAspectRatio = aspect;
    return allocator_->PresentImage(0, &info);
  }

  // The centre of plane 4 (the middle of the 3 x 3 grid).
  std::uint32_t MiddlePlanePixel() { return CaptureWindow(window_->hwnd()).at(120, 90); }

  std::unique_ptr<TestWindow> window_;
  SceneSettings settings_;
  RecorderNotify notify_;
  CKrVmrSurfaceAllocator* allocator_ = nullptr;
};

// The presenter face must be the same object, and asking it for IUnknown must give the allocator
// face as the object's identity.
TEST_F(AllocatorTest, QueryInterfaceGivesBothFacesOfOneObject) {
  void* face = nullptr;
  ASSERT_EQ(allocator_->QueryInterface(IID_IVMRImagePresenter9, &face), S_OK);
  EXPECT_EQ(face, static_cast<IVMRImagePresenter9*>(allocator_));
  void* primary = nullptr;
  ASSERT_EQ(static_cast<IVMRImagePresenter9*>(face)->QueryInterface(IID_IUnknown, &primary), S_OK);
  EXPECT_EQ(primary, static_cast<IVMRSurfaceAllocator9*>(allocator_));
  void* none = reinterpret_cast<void*>(1);
  // An unknown IID must null the output even when it held a value, and a null output pointer gives
  // E_POINTER.
  EXPECT_EQ(allocator_->QueryInterface(IID_IDirect3DTexture9, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(allocator_->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  // Three references now; releases through either face count on one object.
  EXPECT_EQ(static_cast<IVMRImagePresenter9*>(face)->Release(), 2u);
  EXPECT_EQ(static_cast<IUnknown*>(static_cast<IVMRSurfaceAllocator9*>(primary))->Release(), 1u);
}

// A destroyed window sets ok to false, yet the object is still a proper COM object that releases
// to 0, and the fixture's allocator keeps working.
TEST_F(AllocatorTest, ConstructionFailsOnAWindowThatIsGone) {
  TestWindow other(32, 32);
  const HWND gone = other.hwnd();
  other.Destroy();
  bool ok = true;
  auto* allocator = new CKrVmrSurfaceAllocator(gone, ok, &settings_);
  EXPECT_FALSE(ok);
  EXPECT_EQ(static_cast<IVMRSurfaceAllocator9*>(allocator)->Release(), 0u);
  EXPECT_EQ(allocator_->StartPresenting(0), S_OK);
}

TEST_F(AllocatorTest, RgbFramesAreDrawnFromTheRenderersOwnTextures) {
  VMR9AllocationInfo info = Request(64, 48, D3DFMT_X8R8G8B8);
  DWORD count = 3;
  ASSERT_EQ(allocator_->InitializeDevice(0, &info, &count), S_OK);
  ASSERT_EQ(notify_.requests.size(), 1u);
  EXPECT_TRUE(notify_.requests[0].dwFlags & VMR9AllocFlag_TextureSurface);
  // With the power-of-two hook off, the width asked of the renderer stays 64.
  EXPECT_EQ(notify_.requests[0].dwWidth, 64u);  // no power-of-two device: size unchanged

  IDirect3DSurface9* untouched = reinterpret_cast<IDirect3DSurface9*>(1);
  // Index 3 is past the three buffers: E_FAIL, and the output stays untouched.
  EXPECT_EQ(allocator_->GetSurface(0, 3, 0, &untouched), E_FAIL);
  EXPECT_EQ(untouched, reinterpret_cast<IDirect3DSurface9*>(1));
  EXPECT_EQ(allocator_->GetSurface(0, 0, 0, nullptr), E_POINTER);

  ASSERT_EQ(allocator_->StartPresenting(0), S_OK);
  // Every buffer is filled green and presented, and the middle plane must come out within 8 of
  // green.
  for (DWORD i = 0; i < 3; ++i) {
    CComPtr<IDirect3DSurface9> surface;
    ASSERT_EQ(allocator_->GetSurface(0, i, 0, &surface), S_OK);
    FillSurface(surface, 0x00FF00, 0, 0, 0);
    EXPECT_EQ(Present(surface, SIZE{4, 3}), S_OK);
  }
  EXPECT_TRUE(Near(MiddlePlanePixel(), 0x00FF00, 8)) << std::hex << MiddlePlanePixel();
  EXPECT_EQ(allocator_->StopPresenting(0), S_OK);
  EXPECT_EQ(allocator_->TerminateDevice(0), S_OK);
}

TEST_F(AllocatorTest, YuvFramesGoThroughTheCopyTexture) {
  VMR9AllocationInfo info = Request(64, 48, D3DFMT_YV12);
  DWORD count = 2;
  // YV12 makes two requests: a texture first, then the offscreen plain surfaces handed to the
  // renderer.
  ASSERT_EQ(allocator_->InitializeDevice(0, &info, &count), S_OK);
  ASSERT_EQ(notify_.requests.size(), 2u);
  EXPECT_TRUE(notify_.requests[0].dwFlags & VMR9AllocFlag_TextureSurface);
  EXPECT_FALSE(notify_.requests[1].dwFlags & VMR9AllocFlag_TextureSurface);
  EXPECT_TRUE(notify_.requests[1].dwFlags & VMR9AllocFlag_OffscreenSurface);

  CComPtr<IDirect3DSurface9> surface;
  ASSERT_EQ(allocator_->GetSurface(0, 1, 0, &surface), S_OK);
  void* container = nullptr;
  // The surface the renderer writes is not part of a texture, yet the frame still reaches the
  // window as red.
  EXPECT_EQ(surface->GetContainer(IID_IDirect3DTexture9, &container), E_NOINTERFACE);
  FillSurface(surface, 0, 81, 90, 240);  // BT.601 red
  ASSERT_EQ(Present(surface, SIZE{4, 3}), S_OK);
  EXPECT_TRUE(Near(MiddlePlanePixel(), 0xFF0000, 6)) << std::hex << MiddlePlanePixel();
}

TEST_F(AllocatorTest, RgbRefusedAsTexturesGetsPlainSurfacesThatCannotBeDrawn) {
  notify_.refuseTextures = true;
  VMR9AllocationInfo info = Request(64, 48, D3DFMT_X8R8G8B8);
  DWORD count = 1;
  // The texture request fails, so the allocator asks a second time for plain offscreen surfaces
  // and still succeeds.
  ASSERT_EQ(allocator_->InitializeDevice(0, &info, &count), S_OK);
  ASSERT_EQ(notify_.requests.size(), 2u);
  EXPECT_TRUE(notify_.requests[1].dwFlags & VMR9AllocFlag_OffscreenSurface);
  CComPtr<IDirect3DSurface9> surface;
  ASSERT_EQ(allocator_->GetSurface(0, 0, 0, &surface), S_OK);
  // A plain RGB surface cannot be drawn, so presenting it fails while allocation succeeded.
  EXPECT_EQ(Present(surface, SIZE{4, 3}), E_NOINTERFACE);  // no copy texture for RGB

  // A 3D render target request gets no second try.
  info = Request(64, 48, D3DFMT_X8R8G8B8);
  info.dwFlags = VMR9AllocFlag_3DRenderTarget;
  // The count goes from 2 to 3, one request only, so a refused render target would not be retried.
  EXPECT_EQ(allocator_->InitializeDevice(0, &info, &count), S_OK);
  EXPECT_EQ(notify_.requests.size(), 3u);
}

TEST_F(AllocatorTest, PowerOfTwoDeviceEnlargesTheRequest) {
  d3d9_testing::SetReportPow2Textures(true);
  struct Case {
    DWORD width, height, potWidth, potHeight;
  } cases[] = {{720, 480, 1024, 512}, {1, 0, 1, 1}, {1024, 1024, 1024, 1024}, {33, 17, 64, 32}};
  for (const Case& c : cases) {
    VMR9AllocationInfo info = Request(c.width, c.height, D3DFMT_X8R8G8B8);
    DWORD count = 1;
    const HRESULT hr = allocator_->InitializeDevice(0, &info, &count);
    // The enlarged size is written back into the caller's info as well as sent to the renderer.
    EXPECT_EQ(info.dwWidth, c.potWidth);
    EXPECT_EQ(info.dwHeight, c.potHeight);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(notify_.requests.back().dwWidth, c.potWidth);
  }
}

TEST_F(AllocatorTest, DeviceLossDropsFramesThenRebuildsOnce) {
  VMR9AllocationInfo info = Request(64, 48, D3DFMT_X8R8G8B8);
  DWORD count = 1;
  ASSERT_EQ(allocator_->InitializeDevice(0, &info, &count), S_OK);
  CComPtr<IDirect3DSurface9> surface;
  ASSERT_EQ(allocator_->GetSurface(0, 0, 0, &surface), S_OK);
  FillSurface(surface, 0x0000FF, 0, 0, 0);

  // While lost, presents still return S_OK but the frames are dropped, and no new device is made.
  d3d9_testing::SetDeviceLoss(d3d9_testing::LossState::Lost);
  EXPECT_EQ(Present(surface, SIZE{4, 3}), S_OK);
  EXPECT_EQ(Present(surface, SIZE{4, 3}), S_OK);
  EXPECT_EQ(notify_.changeDeviceCalls, 0);

  // Once a reset is possible, a single present builds the new device through ChangeD3DDevice.
  d3d9_testing::SetDeviceLoss(d3d9_testing::LossState::NotReset);
  IDirect3DDevice9* oldDevice = notify_.device;
  EXPECT_EQ(Present(surface, SIZE{4, 3}), S_OK);
  EXPECT_EQ(notify_.changeDeviceCalls, 1);
  EXPECT_NE(notify_.device.p(), oldDevice);
  IDirect3DSurface9* released = reinterpret_cast<IDirect3DSurface9*>(1);
  // GetSurface succeeds but yields null, because the slots were emptied when the device changed.
  ASSERT_EQ(allocator_->GetSurface(0, 0, 0, &released), S_OK);
  EXPECT_EQ(released, nullptr);  // the slots were emptied for the new device
  surface.Release();  // the last of the old device's surfaces

  // The renderer allocates again on the new device and playback goes on.
  info = Request(64, 48, D3DFMT_X8R8G8B8);
  ASSERT_EQ(allocator_->InitializeDevice(0, &info, &count), S_OK);
  ASSERT_EQ(allocator_->GetSurface(0, 0, 0, &surface), S_OK);
  FillSurface(surface, 0xFF0000, 0, 0, 0);
  EXPECT_EQ(Present(surface, SIZE{4, 3}), S_OK);
  EXPECT_TRUE(Near(MiddlePlanePixel(), 0xFF0000, 8)) << std::hex << MiddlePlanePixel();
}

TEST_F(AllocatorTest, CallsWithoutWhatTheyNeedAreRefused) {
  DWORD count = 1;
  VMR9AllocationInfo info = Request(64, 48, D3DFMT_X8R8G8B8);
  // Calls missing a needed pointer, the count or the presentation info or its surface, are refused
  // with E_POINTER.
  EXPECT_EQ(allocator_->InitializeDevice(0, &info, nullptr), E_POINTER);
  EXPECT_EQ(allocator_->PresentImage(0, nullptr), E_POINTER);
  VMR9PresentationInfo empty{};
  EXPECT_EQ(allocator_->PresentImage(0, &empty), E_POINTER);
  IDirect3DSurface9* surface = nullptr;
  EXPECT_EQ(allocator_->GetSurface(0, 0, 0, &surface), E_FAIL);  // nothing allocated yet
  EXPECT_EQ(allocator_->AdviseNotify(nullptr), E_POINTER);

  bool ok = false;
  auto* fresh = new CKrVmrSurfaceAllocator(window_->hwnd(), ok, &settings_);
  ASSERT_TRUE(ok);
  // Before AdviseNotify there is no renderer to allocate through, so E_FAIL.
  EXPECT_EQ(fresh->InitializeDevice(0, &info, &count), E_FAIL);  // no notifier yet
  EXPECT_EQ(static_cast<IVMRSurfaceAllocator9*>(fresh)->Release(), 0u);
}

}  // namespace

// A mirror window shows every frame drawn for the target window, in both surface kinds, and
// keeps its last frame once left out. A window gone before its first frame, or destroyed once
// left out, costs the target nothing.
TEST_F(AllocatorTest, MirrorWindowsShowEveryFrameUntilLeftOut) {
  // Both formats show red, green and blue; the RGB case leaves its YUV triples zero, and
  // FillSurface ignores them for RGB.
  const struct {
    D3DFORMAT format;
    std::uint32_t rgb[3];
    BYTE yuv[3][3];
  } cases[] = {
      {D3DFMT_X8R8G8B8, {0xFF0000, 0x00FF00, 0x0000FF}, {}},
      {D3DFMT_YV12, {0xFF0000, 0x00FF00, 0x0000FF}, {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    TestWindow mirror(160, 120);
    TestWindow gone(32, 32);
    TestWindow goesLater(240, 180);  // the target's size: copied as it is, the other scaled
    const HWND goneWindow = gone.hwnd();
    gone.Destroy();
    // The destroyed handle comes first, so a dead window in the list must not stop presentation or
    // the mirrors after it.
    allocator_->SetMirrorWindows({goneWindow, mirror.hwnd(), goesLater.hwnd()});

    VMR9AllocationInfo info = Request(64, 48, c.format);
    DWORD count = 2;
    ASSERT_EQ(allocator_->InitializeDevice(0, &info, &count), S_OK);
    ASSERT_EQ(allocator_->StartPresenting(0), S_OK);
    auto show = [&](int k) {
      CComPtr<IDirect3DSurface9> surface;
      // k % 2 alternates the two buffers: 0, 1, 0.
      ASSERT_EQ(allocator_->GetSurface(0, static_cast<DWORD>(k % 2), 0, &surface), S_OK);
      FillSurface(surface, c.rgb[k], c.yuv[k][0], c.yuv[k][1], c.yuv[k][2]);
      EXPECT_EQ(Present(surface, SIZE{4, 3}), S_OK);
      EXPECT_TRUE(Near(MiddlePlanePixel(), c.rgb[k], 10)) << std::hex << MiddlePlanePixel();
    };
    // The mirror is 160 x 120, so its centre (80, 60) shows the target's middle plane scaled down.
    const auto mirrorMiddle = [&] { return CaptureWindow(mirror.hwnd()).at(80, 60); };

    show(0);
    EXPECT_TRUE(Near(mirrorMiddle(), c.rgb[0], 10)) << std::hex << mirrorMiddle();
    EXPECT_TRUE(Near(CaptureWindow(goesLater.hwnd()).at(120, 90), c.rgb[0], 10));
    // A window goes as the monitor cover lets it: left out first.
    allocator_->SetMirrorWindows({goneWindow, mirror.hwnd()});
    goesLater.Destroy();
    show(1);
    EXPECT_TRUE(Near(mirrorMiddle(), c.rgb[1], 10)) << std::hex << mirrorMiddle();

    // With the list empty, the third frame, blue, reaches only the target, and the mirror must
    // still show green.
    allocator_->SetMirrorWindows({});
    show(2);
    EXPECT_TRUE(Near(mirrorMiddle(), c.rgb[1], 10)) << "left out, it keeps its last frame " << std::hex << mirrorMiddle();
    // Terminated each round so the next format starts from a fresh InitializeDevice.
    EXPECT_EQ(allocator_->TerminateDevice(0), S_OK);
  }
}
