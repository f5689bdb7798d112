// The Direct3D-9-shaped device: a thin front that records state and draws through one GL
// context on the window. Any thread may call it: every call takes the device's lock and
// binds the context to the calling thread for the length of the call. What a rasteriser on the
// CPU does differently with frames is CpuFramePath's; a dialog's first frame held back until the
// dialog is drawn is HeldFrame's.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "ComObject.h"
#include "CpuFramePath.h"
#include "D3D9Resources.h"
#include "GlShaders.h"
#include "HeldFrame.h"
#include "WindowContext.h"
#include "d3d9.h"

class Device9 final : public IDirect3DDevice9, private RefCounted {
 public:
  // Holds the lock and the current context; nests on one thread.
  class Scope {
   public:
    explicit Scope(Device9& device);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    bool ok() const { return ok_; }

   private:
    Device9& device_;
    bool ok_;
  };

  // A device on the window with a back buffer of width x height (0 x 0: the client size).
  static HRESULT Create(HWND window, UINT width, UINT height, D3DDISPLAYMODE mode, IDirect3DDevice9** out);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT TestCooperativeLevel() override;
  HRESULT GetDeviceCaps(D3DCAPS9* pCaps) override;
  HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override;
  HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                  const void* pDirtyRegion) override;
  HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9** ppBackBuffer) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
  HRESULT StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect, IDirect3DSurface9* pDestSurface,
                      const RECT* pDestRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* pRenderTarget) override;
  HRESULT GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** ppRenderTarget) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* pRects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* pMatrix) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DTexture9* pTexture) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* pStreamData, UINT offsetInBytes,
                          UINT stride) override;

  // Called by a resource that goes away, under the lock: the device stops pointing at it.
  void Forget(const void* resource);
  // Called under the lock before a surface's pixels are written (see CpuFramePath).
  void BeforeWrite(const Surface9* surface) { cpuFrames_.BeforeWrite(surface, current_); }
  // A resource bound GL objects of its own on unit 0 or the array buffer.
  void InvalidateBindings() { dirty_ |= kTexture | kStream; }
  GLint maxTextureSize() const { return maxTextureSize_; }

 private:
  // What ApplyState sets again in GL before the next draw.
  enum : unsigned {
    kTarget = 1u << 0,
    kProgram = 1u << 1,
    kMatrix = 1u << 2,
    kCull = 1u << 3,
    kSampler = 1u << 4,
    kTexture = 1u << 5,
    kStream = 1u << 6,
    kAll = 0x7Fu,
  };

  explicit Device9(D3DDISPLAYMODE mode);
  ~Device9() override;
  bool Initialize(HWND window, UINT width, UINT height);
  // Binds the context to the calling thread; the first call takes and sets it up.
  bool MakeCurrent();
  bool SetUpContext();
  // A new resource of this device, its GL side made, or the error.
  template <class Resource, class Face, class... Arguments>
  HRESULT MakeResource(Face** out, Arguments... arguments);
  // While the dialog around the window is shown but not drawn yet: keeps this first frame in
  // the back buffer, to be swapped by PresentHeld once the dialog is drawn. False otherwise.
  bool HoldUntilDialogDrawn();
  void PresentHeld();
  // With the scope held: the back buffer to the window.
  void SwapToWindow();
  // After a swap: the back buffer is drawn over the window's size as its context knows it now.
  void FollowWindowSize();
  void ApplyState();
  // Draws go to target; the back buffer is stretched over the window's size.
  void BindTarget(Surface9& target);
  bool TargetIsFlipped() const { return renderTarget_ != &backBuffer_; }

  std::recursive_mutex mutex_;
  int depth_ = 0;
  bool current_ = false;  // the context is bound for the scopes open now
  std::unique_ptr<WindowContext> context_;  // the window's; set once the device is made
  D3DDISPLAYMODE mode_;
  GLint maxTextureSize_ = 0;
  std::uint64_t window_ = 0;

  // Programs, vertex arrays, sampler and the strips' index buffer (bound in the vertex array).
  GlContextObjects objects_;
  StripAsTriangles strips_;
  bool initialized_ = false;   // the context is taken and set up
  bool contextFailed_ = false;  // it could not be: the device is lost for good
  CpuFramePath cpuFrames_;
  HeldFrame heldFrame_;
  std::atomic<bool> presented_{false};  // a frame has been swapped to the window

  Surface9 backBuffer_;
  // Bound resources are not owned: a resource that goes away tells the device (Forget).
  Surface9* renderTarget_ = nullptr;
  Texture9* texture_ = nullptr;
  VertexBuffer9* stream_ = nullptr;
  UINT streamOffset_ = 0;
  UINT stride_ = 0;
  DWORD fvf_ = 0;
  bool inScene_ = false;

  D3DMATRIX world_;
  D3DMATRIX view_;
  D3DMATRIX projection_;
  D3DMATRIX combined_;  // world x view x projection
  // Where the back buffer is drawn in the window: its own size while the window keeps the
  // size it had when the device was made, else stretched over the whole window as it is now
  // (a window resized under a device stays filled), as the window context last heard it.
  GLsizei viewWidth_ = 0;
  GLsizei viewHeight_ = 0;
  DWORD cull_ = D3DCULL_CCW;
  DWORD lighting_ = TRUE;
  DWORD addressU_ = D3DTADDRESS_WRAP;
  DWORD addressV_ = D3DTADDRESS_WRAP;
  DWORD magFilter_ = D3DTEXF_POINT;
  DWORD minFilter_ = D3DTEXF_POINT;
  DWORD mipFilter_ = D3DTEXF_NONE;
  unsigned dirty_ = kAll;
};

namespace d3d9_testing {
bool ReportPow2Textures();
bool CpuFrameCopies();
void AddCopyTime(std::uint64_t ns);
void AddPresentTime(std::uint64_t ns);
LossState CurrentDeviceLoss();
}  // namespace d3d9_testing
