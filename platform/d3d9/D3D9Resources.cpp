/*
 * Implements the device's surfaces, textures and vertex buffers. Each keeps a CPU staging copy
 * that Lock hands out and Unlock pushes into GL, and GL objects are only touched inside a
 * Device9::Scope. Only an offscreen surface counts its own references and frees itself; the back
 * buffer defers to the device and a texture's level to its texture. RGB render targets get texture
 * storage only when Framebuffer or StoreRgb first needs it. A YUV surface's unlocks only mark its
 * planes stale until UploadPlanes fills them, and texture creations and uploads call
 * InvalidateBindings so the device binds its own state again.
 */
#include "D3D9Resources.h"

#include <cstring>
#include <new>

#include "D3D9Device.h"
#include "D3D9Formats.h"

using namespace d3d9_formats;

namespace {

// Leaves the new texture bound on unit 0. A size of 0 x 0 gives a texture name with no storage
// yet.
GLuint MakeTexture(GLenum internalFormat, GLenum format, UINT width, UINT height) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, format, GL_UNSIGNED_BYTE, nullptr);
  // Only level 0 is ever defined, so this keeps the texture complete whatever minification filter
  // is set on it later.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

// rowPixels is the staging row length in texels, so each row's padding is skipped: an RGB width of
// 101 has a 416-byte pitch, read as 104 texels per row. The row length stays set for the caller to
// reset.
void UploadPlane(GLuint texture, GLenum format, UINT width, UINT height, UINT rowPixels, const std::uint8_t* data) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPixels));
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), format,
                  GL_UNSIGNED_BYTE, data);
}

}  // namespace

// ---- Surface9 ----

Surface9::Surface9(Device9* device, Kind kind, Texture9* texture, D3DFORMAT format, UINT width, UINT height,
                   DWORD usage, D3DPOOL pool)
    : device_(device),
      kind_(kind),
      texture_(texture),
      format_(format),
      width_(width),
      height_(height),
      usage_(usage),
      pool_(pool) {}

Surface9::~Surface9() {
  // The inner block closes the scope before Release, because Release may free the device whose
  // lock the scope holds.
  if (kind_ != Kind::Offscreen) return;  // (the back buffer and a texture level are members)
  {
    Device9::Scope scope(*device_);
    DestroyGl();
    device_->Forget(this);
  }
  device_->Release();
}

bool Surface9::CreateGl() {
  if (kind_ == Kind::BackBuffer) return true;
  // A render target gets its storage when it is first drawn or copied into, at the size it
  // is given then; YUV planes when a copy first samples them (a copy on the CPU never does).
  // A rasteriser on the CPU clears new storage, which costs as much as filling it.
  if (IsRgb(format_)) {
    // A render target starts with an empty texture and a stored size of 0 x 0, so the size check
    // in Framebuffer allocates it at full size on first use.
    const bool later = IsRenderTarget();
    // Unsized RGBA with BGRA data: stored in the order the data comes, which a rasteriser on
    // the CPU copies and samples fastest. No alpha swizzle for X8R8G8B8 either (that too
    // takes it off its fast path): nothing blends, so the unused byte is never seen.
    planes_[0] = MakeTexture(GL_RGBA, GL_BGRA, later ? 0 : width_, later ? 0 : height_);
    storedWidth_ = later ? 0 : width_;
    storedHeight_ = later ? 0 : height_;
    device_->InvalidateBindings();
  }
  // Catches a failed allocation such as a texture too large for the driver. It also runs for YUV
  // formats, whose planes are not made here.
  if (glGetError() != GL_NO_ERROR) {
    DestroyGl();
    return false;
  }
  // Render targets get no staging, so LockRect refuses them. Example for YV12 at 100 x 50: pitch
  // 112 and a block of 112*50 + 112*25 = 8400 bytes.
  if (!IsRenderTarget()) {
    pitch_ = Pitch(format_, width_);
    staging_ = MakeLargeBlock(BlockSize(format_, width_, height_));
    if (!staging_) {
      DestroyGl();
      return false;
    }
  }
  return true;
}

// Names are zeroed so a second call does nothing; both the failure paths and the destructors call
// it. Staging memory is not freed here.
void Surface9::DestroyGl() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  framebuffer_ = 0;
  for (GLuint& plane : planes_) {
    if (plane) glDeleteTextures(1, &plane);
    plane = 0;
  }
}

GLuint Surface9::Framebuffer() {
  if (kind_ == Kind::BackBuffer) return 0;
  // The stored size differs when storage was never made or a reduced copy shrank it. Storage is
  // then made again at full size with undefined pixels, and the same texture name stays attached
  // to an existing framebuffer.
  if (storedWidth_ != width_ || storedHeight_ != height_) StoreRgb(width_, height_, nullptr);
  if (framebuffer_) return framebuffer_;
  glGenFramebuffers(1, &framebuffer_);
  // Leaves this framebuffer bound.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, planes_[0], 0);
  return framebuffer_;
}

// Same size keeps the storage; another size makes it again. A 1920 x 1080 surface given a 960 x
// 540 copy shrinks to that, until Framebuffer restores the full size.
void Surface9::StoreRgb(UINT width, UINT height, const void* pixels) {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, planes_[0]);
  // The pixels are tightly packed, so the row length is the width.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (width == storedWidth_ && height == storedHeight_) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA,
                    GL_UNSIGNED_BYTE, pixels);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, pixels);
    storedWidth_ = width;
    storedHeight_ = height;
  }
  device_->InvalidateBindings();
}

HRESULT Surface9::QueryInterface(REFIID riid, void** ppv) {
  return QueryFace<IDirect3DSurface9>(this, riid, IID_IDirect3DSurface9, ppv);
}

// Delegating the count means that a handed-out back buffer or level keeps its owner alive.
ULONG Surface9::AddRef() {
  if (kind_ == Kind::BackBuffer) return device_->AddRef();
  if (kind_ == Kind::TextureLevel) return texture_->AddRef();
  return AddRefImpl();
}

ULONG Surface9::Release() {
  if (kind_ == Kind::BackBuffer) return device_->Release();
  if (kind_ == Kind::TextureLevel) return texture_->Release();
  return ReleaseImpl();
}

HRESULT Surface9::GetContainer(REFIID riid, void** ppContainer) {
  if (!ppContainer) return E_POINTER;
  // Only a texture level has a container; every other kind gets a null pointer and E_NOINTERFACE.
  if (kind_ == Kind::TextureLevel) return texture_->QueryInterface(riid, ppContainer);
  *ppContainer = nullptr;
  return E_NOINTERFACE;
}

HRESULT Surface9::GetDesc(D3DSURFACE_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  *pDesc = D3DSURFACE_DESC{format_, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0, width_, height_};
  return S_OK;
}

HRESULT Surface9::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD) {
  // Only whole-surface locks on surfaces with staging are allowed. Every lock returns the same
  // block, which keeps its contents between locks.
  if (!pLockedRect || pRect || !staging_) return D3DERR_INVALIDCALL;
  Device9::Scope scope(*device_);
  if (locked_) return D3DERR_INVALIDCALL;
  // Lets the CPU frame path act before the pixels change, while the lock is held.
  device_->BeforeWrite(this);
  locked_ = true;
  pLockedRect->Pitch = static_cast<INT>(pitch_);
  pLockedRect->pBits = staging_.get();
  return S_OK;
}

HRESULT Surface9::UnlockRect() {
  Device9::Scope scope(*device_);
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  // A YUV unlock succeeds even on a lost device, since it needs no GL until UploadPlanes.
  if (IsYuv(format_)) {
    planesStale_ = true;
    return S_OK;
  }
  // The lock is already released here, so a later LockRect works even after this failure.
  if (!scope.ok()) return D3DERR_DEVICELOST;
  Upload();
  return S_OK;
}

void Surface9::UploadPlanes() {
  // The first call makes the planes: for YV12 three R8 textures, for NV12 an R8 and an RG8. Chroma
  // sizes round up, so a width of 101 gives 51. Setting the stale flag makes sure the new planes
  // get filled.
  if (IsYuv(format_) && !planes_[0]) {
    const UINT chromaWidth = (width_ + 1) / 2;
    const UINT chromaHeight = ChromaRows(height_);
    planes_[0] = MakeTexture(GL_R8, GL_RED, width_, height_);
    if (format_ == D3DFMT_YV12) {
      planes_[1] = MakeTexture(GL_R8, GL_RED, chromaWidth, chromaHeight);
      planes_[2] = MakeTexture(GL_R8, GL_RED, chromaWidth, chromaHeight);
    } else {
      planes_[1] = MakeTexture(GL_RG8, GL_RG, chromaWidth, chromaHeight);
    }
    device_->InvalidateBindings();
    planesStale_ = true;
  }
  if (!planesStale_) return;
  Upload();
  planesStale_ = false;
}

void Surface9::Upload() {
  const std::uint8_t* bits = staging_.get();
  const UINT chromaWidth = (width_ + 1) / 2;
  const UINT chromaHeight = ChromaRows(height_);
  glActiveTexture(GL_TEXTURE0);
  if (IsRgb(format_)) {
    UploadPlane(planes_[0], GL_BGRA, width_, height_, pitch_ / 4, bits);
  } else {
    // YV12 stores V before U, so u lies after v in the block.
    const YuvPlanes layout = YuvLayout(format_, pitch_, height_);
    UploadPlane(planes_[0], GL_RED, width_, height_, layout.lumaPitch, bits + layout.y);
    if (format_ == D3DFMT_YV12) {
      UploadPlane(planes_[1], GL_RED, chromaWidth, chromaHeight, layout.chromaPitch, bits + layout.u);
      UploadPlane(planes_[2], GL_RED, chromaWidth, chromaHeight, layout.chromaPitch, bits + layout.v);
    } else {
      // (row length in texels of two bytes)
      UploadPlane(planes_[1], GL_RG, chromaWidth, chromaHeight, layout.chromaPitch / 2, bits + layout.u);
    }
  }
  // Restores tight packing for later uploads.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  device_->InvalidateBindings();
}

void Surface9::SetYuvColorInfo(const YuvColorInfo& info) {
  // Taken under the lock so that a copy reading yuvInfo under the same lock never sees a
  // half-written value.
  Device9::Scope scope(*device_);
  yuvInfo_ = info;
}

// ---- Texture9 ----

Texture9::Texture9(Device9* device, D3DFORMAT format, UINT width, UINT height, DWORD usage, D3DPOOL pool)
    : device_(device), level_(device, Surface9::Kind::TextureLevel, this, format, width, height, usage, pool) {}

Texture9::~Texture9() {
  {
    // Both the texture and its level are forgotten, since either may be bound: one as the texture,
    // the other as the render target.
    Device9::Scope scope(*device_);
    level_.DestroyGl();
    device_->Forget(this);
    device_->Forget(&level_);
  }
  device_->Release();
}

HRESULT Texture9::QueryInterface(REFIID riid, void** ppv) {
  return QueryFace<IDirect3DTexture9>(this, riid, IID_IDirect3DTexture9, ppv);
}

ULONG Texture9::AddRef() { return AddRefImpl(); }

ULONG Texture9::Release() { return ReleaseImpl(); }

HRESULT Texture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** ppSurfaceLevel) {
  if (!ppSurfaceLevel || level != 0) return D3DERR_INVALIDCALL;
  // The texture's count is raised, which is also where the level's own AddRef would go.
  AddRef();
  *ppSurfaceLevel = &level_;
  return S_OK;
}

HRESULT Texture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* pDesc) {
  if (level != 0) return D3DERR_INVALIDCALL;
  return level_.GetDesc(pDesc);
}

// ---- VertexBuffer9 ----

VertexBuffer9::VertexBuffer9(Device9* device, UINT length) : device_(device), length_(length) {}

VertexBuffer9::~VertexBuffer9() {
  {
    Device9::Scope scope(*device_);
    if (buffer_) glDeleteBuffers(1, &buffer_);
    device_->Forget(this);
  }
  device_->Release();
}

bool VertexBuffer9::CreateGl() {
  // The value-initialised staging starts zeroed, while the GL buffer's contents are undefined
  // until the first Unlock.
  staging_.reset(new (std::nothrow) std::uint8_t[length_]());
  if (!staging_) return false;
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  glBufferData(GL_ARRAY_BUFFER, length_, nullptr, GL_DYNAMIC_DRAW);
  device_->InvalidateBindings();
  // Reports a failed glBufferData, for example one that runs out of memory.
  return glGetError() == GL_NO_ERROR;
}

HRESULT VertexBuffer9::QueryInterface(REFIID riid, void** ppv) {
  return QueryFace<IDirect3DVertexBuffer9>(this, riid, IID_IDirect3DVertexBuffer9, ppv);
}

ULONG VertexBuffer9::AddRef() { return AddRefImpl(); }

ULONG VertexBuffer9::Release() { return ReleaseImpl(); }

HRESULT VertexBuffer9::Lock(UINT offsetToLock, UINT sizeToLock, void** ppbData, DWORD) {
  if (!ppbData) return D3DERR_INVALIDCALL;
  if (offsetToLock > length_) return D3DERR_INVALIDCALL;
  // With a length of 256 and an offset of 64, a size of 0 locks 192 bytes. An offset equal to the
  // length gives an empty lock.
  if (sizeToLock == 0) sizeToLock = length_ - offsetToLock;  // 0: up to the end
  // Comparing against the remaining length avoids the overflow that adding offset and size could
  // cause.
  if (sizeToLock > length_ - offsetToLock) return D3DERR_INVALIDCALL;
  Device9::Scope scope(*device_);
  if (locked_) return D3DERR_INVALIDCALL;
  locked_ = true;
  lockOffset_ = offsetToLock;
  lockSize_ = sizeToLock;
  *ppbData = staging_.get() + offsetToLock;
  return S_OK;
}

HRESULT VertexBuffer9::Unlock() {
  Device9::Scope scope(*device_);
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  if (!scope.ok()) return D3DERR_DEVICELOST;
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  // Only the locked range is sent to GL.
  glBufferSubData(GL_ARRAY_BUFFER, lockOffset_, lockSize_, staging_.get() + lockOffset_);
  return S_OK;
}
