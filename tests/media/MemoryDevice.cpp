/*
 * Backs Direct3D 9 surfaces, textures and a device with plain memory so tests can read back what a
 * writer put there. Each Surface allocates a padded pixel block plus a tail filled with one byte
 * value, and checks on destruction that the tail is unchanged. A Texture owns one level-0 Surface,
 * which forwards AddRef and Release to the texture so both share one count. The Device only
 * creates single-level non-YUV textures and offscreen surfaces. Every constructor and destructor
 * adjusts g_liveObjects.
 */
#include "MemoryDevice.h"

#include <gtest/gtest.h>

namespace memdev {
namespace {
// Only these two formats take the planar luma-plus-chroma layout; every other format is laid out
// as 4 bytes per pixel.
bool IsYuv(D3DFORMAT f) { return f == D3DFMT_YV12 || f == D3DFMT_NV12; }
// Bytes after the block that LockRect exposes; nothing may write them.
constexpr std::size_t kTail = 256;
constexpr std::uint8_t kUnwritten = 0xEE;
}  // namespace

Surface::Surface(UINT w, UINT h, D3DFORMAT f, Texture* container)
    : width(w), height(h), format(f), container_(container) {
  ++g_liveObjects;
  // Rows are wider than the picture: YUV rows round up to a multiple of 16 bytes, RGB rows get 12
  // bytes beyond 4 per pixel, so a writer that ignores Pitch misplaces rows. A 4-wide YV12 surface
  // has pitch 16; a 4-wide X8R8G8B8 one has pitch 28.
  pitch = IsYuv(f) ? static_cast<int>((w + 15) & ~15u) : static_cast<int>(w * 4 + 12);  // padded rows
  // YUV adds half as many rows again for chroma: a 4 x 2 YV12 surface has 3 rows of 16, a 48-byte
  // block.
  const std::size_t rows = IsYuv(f) ? h + h / 2 : h;
  blockSize = static_cast<std::size_t>(pitch) * rows;
  // The block and the tail both start as kUnwritten; only tail bytes are checked later.
  bits.assign(blockSize + kTail, kUnwritten);
}
Surface::~Surface() {
  --g_liveObjects;
  // Failing from the destructor catches an overrun even in a test that never calls TailUntouched.
  if (!TailUntouched()) ADD_FAILURE() << "a " << width << " x " << height << " surface was written past its end";
}
bool Surface::TailUntouched() const {
  for (std::size_t i = blockSize; i < bits.size(); ++i)
    if (bits[i] != kUnwritten) return false;
  return true;
}

HRESULT Surface::QueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IUnknown || riid == IID_IDirect3DSurface9) {
    AddRef();
    *ppv = static_cast<IDirect3DSurface9*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
// A texture's level shares the texture's count, as in Direct3D 9.
ULONG Surface::AddRef() { return container_ ? container_->AddRef() : ++refs_; }
ULONG Surface::Release() {
  // A level surface has no count of its own: the texture's last Release deletes the texture, which
  // deletes this surface.
  if (container_) return container_->Release();
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}
HRESULT Surface::GetContainer(REFIID riid, void** ppContainer) {
  // Only surfaces made by a Texture have a container, and only the texture interface is offered.
  if (!container_ || riid != IID_IDirect3DTexture9) {
    *ppContainer = nullptr;
    return E_NOINTERFACE;
  }
  container_->AddRef();
  *ppContainer = static_cast<IDirect3DTexture9*>(container_);
  return S_OK;
}
HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  *desc = {};
  desc->Format = format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Width = width;
  desc->Height = height;
  return S_OK;
}
HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
  // Only whole-surface locks are served; the flags are ignored.
  if (rect) return D3DERR_INVALIDCALL;
  // Locking and unlocking only count, so a caller can compare the two to see whether a surface was
  // left locked.
  ++locks;
  locked->Pitch = pitch;
  locked->pBits = bits.data();
  return S_OK;
}
HRESULT Surface::UnlockRect() {
  ++unlocks;
  return S_OK;
}
Surface::Pixel Surface::At(int x, int y) const {
  if (format == D3DFMT_X8R8G8B8) {
    // X8R8G8B8 bytes lie in memory as B, G, R, X, hence the reversed order.
    const std::uint8_t* p = &bits[static_cast<std::size_t>(y) * pitch + x * 4];
    return {p[2], p[1], p[0]};  // R, G, B
  }
  const int luma = bits[static_cast<std::size_t>(y) * pitch + x];
  const std::size_t chroma = static_cast<std::size_t>(pitch) * height;
  if (format == D3DFMT_NV12) {
    // NV12: one interleaved U, V row per two luma rows at full pitch, one pair per two columns.
    const std::uint8_t* uv = &bits[chroma + static_cast<std::size_t>(y / 2) * pitch + (x / 2) * 2];
    return {luma, uv[0], uv[1]};
  }
  // YV12: the V plane comes first at half pitch, then U. For 4 x 2 with pitch 16: chroma is 32, V
  // at 32 + x/2, U at 40 + x/2.
  const std::size_t v = chroma + static_cast<std::size_t>(y / 2) * (pitch / 2) + x / 2;
  const std::size_t u = v + static_cast<std::size_t>(pitch / 2) * (height / 2);
  return {luma, bits[u], bits[v]};  // Y, U, V
}

Texture::Texture(UINT w, UINT h, D3DFORMAT f) : level0_(new Surface(w, h, f, this)) { ++g_liveObjects; }
Texture::~Texture() {
  // Deleted directly, since the surface's Release would forward to this texture.
  delete level0_;
  --g_liveObjects;
}
HRESULT Texture::QueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IUnknown || riid == IID_IDirect3DTexture9) {
    AddRef();
    *ppv = static_cast<IDirect3DTexture9*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
ULONG Texture::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  if (level != 0) return D3DERR_INVALIDCALL;
  // The reference handed out with the surface is the texture's, matching the surface's forwarding
  // AddRef.
  AddRef();
  *surface = level0_;
  return S_OK;
}

HRESULT Device::QueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
    AddRef();
    *ppv = static_cast<IDirect3DDevice9*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
ULONG Device::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}
HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format, D3DPOOL,
                              IDirect3DTexture9** texture, HANDLE*) {
  // Checked before the arguments, so any YUV texture request gets D3DERR_NOTAVAILABLE.
  if (IsYuv(format)) return D3DERR_NOTAVAILABLE;
  if (!texture || levels != 1 || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  *texture = new Texture(width, height, format);
  ++created;
  return S_OK;
}
HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL,
                                            IDirect3DSurface9** surface, HANDLE*) {
  if (!surface || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  // With this set, a YUV allocation fails both as a texture and as an offscreen surface.
  if (refuseOffscreenYuv && IsYuv(format)) return D3DERR_NOTAVAILABLE;
  *surface = new Surface(width, height, format, nullptr);
  ++created;
  return S_OK;
}

}  // namespace memdev
