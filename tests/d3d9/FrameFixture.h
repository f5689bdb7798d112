// A movie frame's way through the device as the allocator-presenter takes it: a YV12 surface,
// StretchRect into a render-target texture of its size, the plane scene with a grid plug-in,
// Present; then what the window shows.
#pragma once

#include <cstring>
#include <memory>

#include "DeviceFixture.h"
#include "scene/PlaneScene.h"

class FrameFixture : public DeviceFixture {
 protected:
  // A YV12 frame: luma from the function of (x, y), one chroma pair everywhere.
  template <class F>
  CComPtr<IDirect3DSurface9> MakeFrame(UINT width, UINT height, F luma, BYTE u = 128, BYTE v = 128) {
    CComPtr<IDirect3DSurface9> surface;
    EXPECT_EQ(device_->CreateOffscreenPlainSurface(width, height, D3DFMT_YV12, D3DPOOL_DEFAULT, &surface, nullptr),
              S_OK);
    if (!surface) return surface;
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK);
    auto* bits = static_cast<BYTE*>(locked.pBits);
    const UINT pitch = static_cast<UINT>(locked.Pitch), chromaRows = (height + 1) / 2;
    for (UINT y = 0; y < height; ++y)
      for (UINT x = 0; x < width; ++x) bits[y * pitch + x] = luma(x, y);
    std::memset(bits + pitch * height, v, (pitch / 2) * chromaRows);
    std::memset(bits + pitch * height + (pitch / 2) * chromaRows, u, (pitch / 2) * chromaRows);
    EXPECT_EQ(surface->UnlockRect(), S_OK);
    surface->SetYuvColorInfo(YuvColorInfo{YuvMatrix::Bt601, true});
    return surface;
  }

  // Opens a window of the size with the grid plug-in's scene on it and the copy texture for
  // frames of width x height.
  void OpenScene(int windowWidth, int windowHeight, const char* plugin, UINT width, UINT height) {
    Open(windowWidth, windowHeight);
    SceneSettings settings;
    settings.plugin = LoadGridPlugin(plugin);
    bool ok = false;
    scene_ = std::make_unique<CKrPlaneScene>(settings, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(scene_->PrepareDevice(device_), S_OK);
    ASSERT_EQ(device_->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                     &copy_, nullptr),
              S_OK);
    frameSize_ = SIZE{LONG(width), LONG(height)};
  }

  // Copies the frame into the copy texture, draws the scene, presents; returns the window.
  Capture ShowFrame(IDirect3DSurface9* frame) {
    CComPtr<IDirect3DSurface9> level;
    EXPECT_EQ(copy_->GetSurfaceLevel(0, &level), S_OK);
    EXPECT_EQ(device_->StretchRect(frame, nullptr, level, nullptr, D3DTEXF_NONE), S_OK);
    EXPECT_EQ(scene_->Draw(device_, copy_, frameSize_), S_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
    return CaptureWindow(window_->hwnd());
  }

  void TearDown() override {
    copy_.Release();
    scene_.reset();
    DeviceFixture::TearDown();
  }

  std::unique_ptr<CKrPlaneScene> scene_;
  CComPtr<IDirect3DTexture9> copy_;
  SIZE frameSize_{};
};
