// Surfaces, textures and vertex buffers of a Direct3D-9-shaped device. Each keeps its device
// alive with a reference, let go when it is freed; GL objects are made and dropped under the
// device's lock. The device makes each with Device9::MakeResource.
#pragma once

#include <cstdint>
#include <memory>

#include <epoxy/gl.h>

#include "ComObject.h"
#include "d3d9.h"
#include "largeblock.h"

class Device9;
class Texture9;

class Surface9 final : public IDirect3DSurface9, private RefCounted {
 public:
  // A back buffer counts its references on the device, a texture level on its texture, an
  // offscreen surface on itself.
  enum class Kind { BackBuffer, TextureLevel, Offscreen };

  Surface9(Device9* device, Kind kind, Texture9* texture, D3DFORMAT format, UINT width, UINT height, DWORD usage,
           D3DPOOL pool);
  // An offscreen surface drops its GL objects and lets its device go.
  ~Surface9() override;

  // Makes the GL textures and the staging memory. Device lock held, context current.
  bool CreateGl();
  // Drops the GL objects. Device lock held, context current.
  void DestroyGl();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT GetContainer(REFIID riid, void** ppContainer) override;
  HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
  HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD flags) override;
  HRESULT UnlockRect() override;
  void SetYuvColorInfo(const YuvColorInfo& info) override;

  // The back buffer learns its size once the device knows the window.
  void SetSize(UINT width, UINT height) {
    width_ = width;
    height_ = height;
  }
  Kind kind() const { return kind_; }
  Device9* device() const { return device_; }
  D3DFORMAT format() const { return format_; }
  UINT width() const { return width_; }
  UINT height() const { return height_; }
  bool IsRenderTarget() const { return kind_ == Kind::BackBuffer || (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
  bool IsLocked() const { return locked_; }
  // Plane 0 is RGB or Y, plane 1 U (YV12) or UV (NV12), plane 2 V (YV12).
  GLuint plane(int i) const { return planes_[i]; }
  // The framebuffer drawing into this surface (at full size again if it held a reduced copy);
  // 0 for the back buffer. Device lock held.
  GLuint Framebuffer();
  // Replaces an RGB surface's pixels with tightly packed BGRA rows of the given size: its
  // own, or smaller for a reduced copy (texture coordinates still span it whole). Device lock
  // held, context current.
  void StoreRgb(UINT width, UINT height, const void* pixels);

  const YuvColorInfo& yuvInfo() const { return yuvInfo_; }
  // A YUV surface's planes reach GL only when a copy on the GPU reads them: on the CPU path
  // the frame goes to GL once, converted. Device lock held, context current.
  void UploadPlanes();
  // What the last UnlockRect stored (null for a surface that cannot be locked), and its
  // first plane's pitch.
  const std::uint8_t* bits() const { return staging_.get(); }
  UINT pitch() const { return pitch_; }

 private:
  void Upload();

  Device9* device_;
  Kind kind_;
  Texture9* texture_;
  D3DFORMAT format_;
  UINT width_;
  UINT height_;
  DWORD usage_;
  D3DPOOL pool_;
  GLuint planes_[3] = {0, 0, 0};
  GLuint framebuffer_ = 0;
  // Zeroed when mapped; its pages come when first written.
  LargeBlockPtr staging_;
  UINT pitch_ = 0;
  bool locked_ = false;
  bool planesStale_ = false;  // staging newer than the GL planes
  YuvColorInfo yuvInfo_;
  UINT storedWidth_ = 0;  // size of the GL texture of plane 0
  UINT storedHeight_ = 0;
};

class Texture9 final : public IDirect3DTexture9, private RefCounted {
 public:
  Texture9(Device9* device, D3DFORMAT format, UINT width, UINT height, DWORD usage, D3DPOOL pool);
  // Drops the level's GL objects and lets the device go.
  ~Texture9() override;
  bool CreateGl() { return level_.CreateGl(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** ppSurfaceLevel) override;
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* pDesc) override;

  Surface9& level() { return level_; }

 private:
  Device9* device_;
  Surface9 level_;
};

class VertexBuffer9 final : public IDirect3DVertexBuffer9, private RefCounted {
 public:
  VertexBuffer9(Device9* device, UINT length);
  // Drops the GL buffer and lets the device go.
  ~VertexBuffer9() override;
  bool CreateGl();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** ppbData, DWORD flags) override;
  HRESULT Unlock() override;

  GLuint buffer() const { return buffer_; }
  UINT length() const { return length_; }
  // What the buffer holds, as last unlocked.
  const std::uint8_t* data() const { return staging_.get(); }

 private:
  Device9* device_;
  UINT length_;
  GLuint buffer_ = 0;
  std::unique_ptr<std::uint8_t[]> staging_;
  bool locked_ = false;
  UINT lockOffset_ = 0;
  UINT lockSize_ = 0;
};
