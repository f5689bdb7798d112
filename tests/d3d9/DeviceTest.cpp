/*
 * Checks the Direct3D 9 layer that runs on an X server. The cases cover the adapter, IsWindow on X
 * windows, the back buffer, texture creation rules, device loss, reference counts across threads,
 * culling and render-target drawing, descriptor cleanup over many devices, and calls made out of
 * order. Fixture tests call Open first, because it sets window_, d3d_ and device_, which the
 * helpers use. Drawn results are read back with CaptureWindow after Present. The d3d9_testing
 * switches outlive a test, which is why the pow2 switch is set back at its end.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "DeviceFixture.h"
#include "glwarmup.h"
#include "winuser.h"

namespace {

using DeviceTest = DeviceFixture;

// Shows that a wrong SDK version gives null. Then DISPLAY is pointed at a display with no server,
// so creation must fail, and is restored afterwards.
TEST(Direct3DCreate9Test, NullWithoutDisplayOrWithWrongVersion) {
  EXPECT_EQ(Direct3DCreate9(31), nullptr);
  // Copies the value before setenv, which may invalidate the pointer getenv returned.
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  // An unset DISPLAY stops the test here, before DISPLAY is changed.
  ASSERT_FALSE(display.empty()) << "the suites need an X server";
  setenv("DISPLAY", ":4242", 1);
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
  setenv("DISPLAY", display.c_str(), 1);
}

// The default adapter reports the X default screen's size in X8R8G8B8 and has a monitor, while
// adapter index 1 is refused.
TEST(Direct3DCreate9Test, AdapterIsTheDefaultScreen) {
  CComPtr<IDirect3D9> d3d;
  d3d.Attach(Direct3DCreate9(D3D_SDK_VERSION));
  ASSERT_NE(d3d.p(), nullptr);
  int width = 0, height = 0;
  DefaultScreenSize(&width, &height);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), S_OK);
  EXPECT_EQ(mode.Width, static_cast<UINT>(width));
  EXPECT_EQ(mode.Height, static_cast<UINT>(height));
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  EXPECT_NE(d3d->GetAdapterMonitor(D3DADAPTER_DEFAULT), nullptr);
  EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
}

// IsWindow accepts any existing X window, not only ones made here. It answers false after Destroy,
// for null, and for ids with no window.
TEST(IsWindowTest, AnswersForOwnForeignAndGoneWindows) {
  TestWindow window(64, 48);
  EXPECT_TRUE(IsWindow(window.hwnd()));
  EXPECT_TRUE(IsWindow(DefaultRootWindowHandle()));  // a window we did not make
  // Keeps the handle value so it can still be asked about after Destroy.
  const HWND gone = window.hwnd();
  window.Destroy();
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_FALSE(IsWindow(nullptr));
  EXPECT_FALSE(IsWindow(HwndFromId(0x7FFFFFF0)));
  EXPECT_FALSE(IsWindow(HwndFromId(0x1FFFFFFFFull)));
}

// The odd sizes 321 x 203 show that the back buffer takes the client size exactly. It is the same
// object as render target 0, has no texture container and refuses LockRect.
TEST_F(DeviceTest, BackBufferTakesTheClientSizeAndIsTheFirstRenderTarget) {
  Open(321, 203);
  CComPtr<IDirect3DSurface9> backBuffer, target;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), S_OK);
  ASSERT_EQ(device_->GetRenderTarget(0, &target), S_OK);
  EXPECT_EQ(backBuffer.p(), target.p());
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(backBuffer->GetDesc(&desc), S_OK);
  EXPECT_EQ(desc.Width, 321u);
  EXPECT_EQ(desc.Height, 203u);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  // Seeded non-null so the test sees that the failed GetContainer writes null.
  void* container = reinterpret_cast<void*>(1);
  EXPECT_EQ(backBuffer->GetContainer(IID_IDirect3DTexture9, &container), E_NOINTERFACE);
  EXPECT_EQ(container, nullptr);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(backBuffer->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
}

// Creating a device on a destroyed window fails. The out pointer, seeded with 1, must come back
// null.
TEST_F(DeviceTest, CreateDeviceRefusesAWindowThatIsGone) {
  TestWindow window(32, 32);
  const HWND gone = window.hwnd();
  window.Destroy();
  d3d_.Attach(Direct3DCreate9(D3D_SDK_VERSION));
  D3DPRESENT_PARAMETERS parameters{};
  parameters.hDeviceWindow = gone;
  parameters.Windowed = TRUE;
  IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
  EXPECT_TRUE(FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, gone, 0x24, &parameters, &device)));
  EXPECT_EQ(device, nullptr);
}

// At 720 x 480, X8R8G8B8 and A8R8G8B8 textures succeed while YV12 and NV12 are not available. With
// the pow2 switch on, the caps report POW2, 720 x 480 is refused and 1024 x 512 passes. A zero
// width is always refused.
TEST_F(DeviceTest, TextureFormatsSizesAndThePowerOfTwoSwitch) {
  Open(64, 64);
  struct Case {
    UINT width, height;
    DWORD usage;
    D3DFORMAT format;
    bool pow2;
    HRESULT expected;
  } cases[] = {
      {720, 480, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, false, S_OK},
      {720, 480, 0, D3DFMT_A8R8G8B8, false, S_OK},
      {720, 480, 0, D3DFMT_YV12, false, D3DERR_NOTAVAILABLE},
      {720, 480, D3DUSAGE_RENDERTARGET, D3DFMT_NV12, false, D3DERR_NOTAVAILABLE},
      {720, 480, 0, D3DFMT_X8R8G8B8, true, D3DERR_INVALIDCALL},
      {1024, 512, 0, D3DFMT_X8R8G8B8, true, S_OK},
      {0, 16, 0, D3DFMT_X8R8G8B8, false, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    d3d9_testing::SetReportPow2Textures(c.pow2);
    D3DCAPS9 caps{};
    ASSERT_EQ(device_->GetDeviceCaps(&caps), S_OK);
    EXPECT_EQ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0, c.pow2);
    CComPtr<IDirect3DTexture9> texture;
    // Render targets go to D3DPOOL_DEFAULT, as Direct3D 9 requires; other textures go to the
    // managed pool, as MakeTexture does.
    const D3DPOOL pool = c.usage ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    EXPECT_EQ(device_->CreateTexture(c.width, c.height, 1, c.usage, c.format, pool, &texture, nullptr), c.expected)
        << c.width << "x" << c.height << " format " << c.format;
    // A failed create must leave the out pointer null.
    EXPECT_EQ(texture.p() != nullptr, c.expected == S_OK);
  }
  // Turns the switch off again so later tests see caps without POW2.
  d3d9_testing::SetReportPow2Textures(false);
}

// In the Lost state, Present and TestCooperativeLevel both give DEVICELOST. In NotReset, Present
// still fails the same way, but TestCooperativeLevel gives DEVICENOTRESET. A fresh device is not
// lost even though the switch is left at NotReset.
TEST_F(DeviceTest, DeviceLossSwitchDrivesPresentAndCooperativeLevel) {
  Open(64, 64);
  EXPECT_EQ(device_->TestCooperativeLevel(), S_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
  d3d9_testing::SetDeviceLoss(d3d9_testing::LossState::Lost);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  d3d9_testing::SetDeviceLoss(d3d9_testing::LossState::NotReset);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // A new device starts found.
  device_.Release();
  Open(64, 64);
  EXPECT_EQ(device_->TestCooperativeLevel(), S_OK);
}

// A surface level's container is its texture, and a live texture keeps its device alive after the
// test's own reference goes.
TEST_F(DeviceTest, ResourcesKeepTheDeviceAndGoFromAnyThread) {
  Open(64, 64);
  CComPtr<IDirect3DTexture9> texture;
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                   nullptr),
            S_OK);
  CComPtr<IDirect3DSurface9> level;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), S_OK);
  IDirect3DTexture9* container = nullptr;
  ASSERT_EQ(level->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&container)), S_OK);
  EXPECT_EQ(container, texture.p());
  // GetContainer handed out a reference, so releasing it here lets the final count at the thread
  // reach 0.
  container->Release();
  ASSERT_EQ(device_->SetRenderTarget(0, level), S_OK);
  ASSERT_EQ(device_->SetTexture(0, texture), S_OK);

  // The device goes first from the test's point of view; the texture keeps it alive, and the
  // last release, on another thread, frees both.
  IDirect3DDevice9* device = device_.Detach();
  EXPECT_EQ(device->Release(), 1u);  // the texture still holds it
  // The level goes before the texture so that the texture's release is the last one and returns 0.
  level.Release();
  IDirect3DTexture9* last = texture.Detach();
  // join makes the expectation run before the test ends.
  std::thread([last] { EXPECT_EQ(last->Release(), 0u); }).join();
}

// Drawing on a context of the device's own, and on the one made ahead at start-up (which drew
// a frame of its own first and must leave no state behind). Each case starts with no context
// left by an earlier one, as in a process of its own.
class DeviceDrawTest : public DeviceFixture, public ::testing::WithParamInterface<bool> {
 protected:
  // ForgetContexts first, so whether a context made ahead exists depends only on GetParam. The
  // warm-up starts before Open so the device can find that context. GetDeviceCaps is the device's
  // first use, which takes the context, so the count is read after it: 1 with the warm-up, 0
  // without.
  void OpenOnContext(int width, int height) {
    d3d9_testing::ForgetContexts();
    if (GetParam()) StartGlWarmUp();
    Open(width, height);
    // (the device takes its context at its first use)
    D3DCAPS9 caps{};
    ASSERT_EQ(device_->GetDeviceCaps(&caps), S_OK);
    EXPECT_GT(caps.MaxTextureWidth, 0u);
    EXPECT_EQ(d3d9_testing::DevicesOnContextMadeAhead(), GetParam() ? 1u : 0u);
  }
};
// Names the runs MadeAhead (true) and Own (false) instead of 1 and 0.
INSTANTIATE_TEST_SUITE_P(Context, DeviceDrawTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "MadeAhead" : "Own"; });

// In the 200 x 100 pixel projection the quads cover columns 0 to 99 and 100 to 199. With
// D3DCULL_CW the plug-in order survives and the reversed strip is culled. So (50, 50) is white and
// (150, 50) keeps the black clear.
TEST_P(DeviceDrawTest, ClockwiseCullingDrawsThePlugInWindingOnly) {
  OpenOnContext(200, 100);
  SetPixelProjection(200, 100);
  auto white = MakeTexture(4, 4, [](UINT, UINT) { return 0xFFFFFFu; });
  ASSERT_EQ(device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), S_OK);
  ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), S_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0), S_OK);
  DrawQuad(white, -100, -50, 0, 50);                       // left half, plug-in order
  DrawQuad(white, 0, -50, 100, 50, /*otherWinding=*/true);  // right half, reversed
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
  const Capture shot = CaptureWindow(window_->hwnd());
  // Checks the width before at(150, 50) indexes into the capture.
  ASSERT_EQ(shot.width, 200);
  EXPECT_EQ(shot.at(50, 50), 0xFFFFFFu);
  EXPECT_EQ(shot.at(150, 50), 0x000000u);
}

// Open descriptors of the process: every X connection is one.
int OpenDescriptors() {
  // Every call counts the same way, so only the difference between two counts matters.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST_F(DeviceTest, FiveHundredDevicesOnOneWindowEachDrawAndLeaveNoConnectionBehind) {
  Open(64, 48);
  // Releasing after Open means the count taken next already includes what the first device made,
  // and every later device must return to it.
  device_.Release();  // the first device made the shared connection and the context
  const int before = OpenDescriptors();
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(CreateDevice(&device_), S_OK) << "device " << i;
    // Devices 99, 199, 299, 399 and 499 draw. i % 200 == 99 makes 99, 299 and 499 red and the
    // others green, so neighbouring checks differ and a stale frame fails.
    if (i % 100 == 99) {
      // A device on a context that served others draws like a new one.
      SetPixelProjection(64, 48);
      const std::uint32_t colour = i % 200 == 99 ? 0xFF0000u : 0x00FF00u;
      auto texture = MakeTexture(4, 4, [colour](UINT, UINT) { return colour; });
      ASSERT_EQ(device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), S_OK);
      ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), S_OK);
      ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0), S_OK);
      DrawQuad(texture, -32, -24, 32, 24);
      ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
      // (32, 24) is the centre of the 64 x 48 window, which the quad covers whole.
      EXPECT_EQ(CaptureWindow(window_->hwnd()).at(32, 24), colour) << "device " << i;
    }
    device_.Release();
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_P(DeviceDrawTest, ATextureShowsTheRightWayUpOnTheWindowAndThroughARenderTarget) {
  OpenOnContext(200, 100);
  SetPixelProjection(200, 100);
  // The 8 x 8 quadrant picture is drawn straight to the left half and through a 200 x 100 render
  // target to the right half. Both halves must show the same quadrants, so neither path flips the
  // image.
  auto picture = MakeTexture(8, 8, [](UINT x, UINT y) { return Quadrants(x, y, 8, 8); });
  ASSERT_EQ(device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), S_OK);
  ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), S_OK);

  // Copy the picture into a render-target texture by drawing it there, then show that.
  CComPtr<IDirect3DTexture9> target;
  ASSERT_EQ(device_->CreateTexture(200, 100, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target,
                                   nullptr),
            S_OK);
  CComPtr<IDirect3DSurface9> targetLevel, backBuffer;
  ASSERT_EQ(target->GetSurfaceLevel(0, &targetLevel), S_OK);
  // Keeps the back buffer so it can be set as the target again after drawing into the texture.
  ASSERT_EQ(device_->GetRenderTarget(0, &backBuffer), S_OK);
  ASSERT_EQ(device_->SetRenderTarget(0, targetLevel), S_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0), S_OK);
  DrawQuad(picture, -100, -50, 100, 50);
  ASSERT_EQ(device_->SetRenderTarget(0, backBuffer), S_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0), S_OK);
  DrawQuad(picture, -100, -50, 0, 50);  // left: straight from the texture
  DrawQuad(target, 0, -50, 100, 50);    // right: through the render target
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);

  const Capture shot = CaptureWindow(window_->hwnd());
  ASSERT_EQ(shot.height, 100);
  // Samples each half 10 pixels in from its corners. The tolerance of 8 allows for filtering.
  for (int left : {0, 100}) {
    SCOPED_TRACE(left);
    EXPECT_TRUE(Near(shot.at(left + 10, 10), 0xFF0000, 8)) << std::hex << shot.at(left + 10, 10);
    EXPECT_TRUE(Near(shot.at(left + 90, 10), 0x00FF00, 8)) << std::hex << shot.at(left + 90, 10);
    EXPECT_TRUE(Near(shot.at(left + 10, 90), 0x0000FF, 8)) << std::hex << shot.at(left + 10, 90);
    EXPECT_TRUE(Near(shot.at(left + 90, 90), 0xFFFFFF, 8)) << std::hex << shot.at(left + 90, 90);
  }
}

// Refused calls include EndScene without BeginScene, drawing outside a scene, a nested BeginScene
// and drawing with no stream. The buffer holds 100 / 20 = 5 vertices, and a two-triangle strip
// needs 4. Starts 0 and 1 therefore fit, while start 2 would need a sixth vertex.
TEST_F(DeviceTest, CallsOutOfOrderAreRefused) {
  Open(32, 32);
  EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);  // outside a scene
  ASSERT_EQ(device_->BeginScene(), S_OK);
  EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);  // no stream
  CComPtr<IDirect3DVertexBuffer9> vb;
  ASSERT_EQ(device_->CreateVertexBuffer(100, 0, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_MANAGED, &vb, nullptr), S_OK);
  ASSERT_EQ(device_->SetStreamSource(0, vb, 0, 20), S_OK);
  ASSERT_EQ(device_->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1), S_OK);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), S_OK);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), S_OK);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 2), D3DERR_INVALIDCALL);  // past the buffer
  EXPECT_EQ(device_->EndScene(), S_OK);
  void* data = nullptr;
  // Offset 60 plus 41 bytes would end at 101, past 100 bytes, so it is refused. Size 0 locks from
  // 60 to the end. A second Lock while locked is refused, and so is a second Unlock.
  EXPECT_EQ(vb->Lock(60, 41, &data, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(vb->Lock(60, 0, &data, 0), S_OK);
  EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Unlock(), S_OK);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
}

}  // namespace
