/*
 * Runs a Direct3D 9 device on a GL context. Each call checks its arguments and takes a Scope,
 * which holds the device mutex and, at the outermost level, makes the context current; the context
 * is opened and set up on its first use. Setters only record state and set dirty_ bits, and
 * ApplyState turns those bits into GL calls before a clear or a draw. Draws, copies and swaps
 * first tell cpuFrames_, which may take a whole-frame YUV copy onto the CPU. Present swaps, or
 * holds the first frame until a dialog is drawn, and resources call Forget before they are freed
 * so that no pointer outlives them.
 */
#include "D3D9Device.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>

#include "D3D9Formats.h"
#include "WindowCopy.h"
#include "starttrace.h"

using namespace d3d9_formats;

namespace {

D3DMATRIX Identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// Row-vector product, as Direct3D composes transforms.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  // Entry [i][j] is row i of a dotted with column j of b, so for a row vector v, v x Multiply(a,
  // b) applies a first and then b.
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

// Every filter other than linear, point and none included, samples the nearest texel.
GLint GlFilter(DWORD filter) { return filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST; }
// Only clamp keeps to the edge; every other address mode, mirror and border included, repeats.
GLint GlAddress(DWORD address) { return address == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

// Adds the time its scope took to one of the benchmarks' counters.
class StageTimer {
 public:
  // Times from construction to destruction, in nanoseconds. It cannot be copied, so each scope
  // adds its time once.
  explicit StageTimer(void (*add)(std::uint64_t)) : add_(add), start_(std::chrono::steady_clock::now()) {}
  ~StageTimer() {
    add_(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count()));
  }
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;

 private:
  void (*add_)(std::uint64_t);
  std::chrono::steady_clock::time_point start_;
};

bool RectInside(const RECT& r, UINT width, UINT height) {
  // Needs a non-empty rectangle that starts at or after 0,0 and ends within the surface. On a
  // 640x480 surface {0,0,640,480} passes, while right = 641 or left == right fails. The casts to
  // UINT cannot wrap, because left >= 0 and left < right make right positive.
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && static_cast<UINT>(r.right) <= width &&
         static_cast<UINT>(r.bottom) <= height;
}

}  // namespace

// ---- Scope ----

Device9::Scope::Scope(Device9& device) : device_(device) {
  device_.mutex_.lock();
  // Only the outermost Scope makes the context current. Nested scopes report ok whatever that
  // first result was, and current_ records whether the context is bound on this thread.
  ok_ = device_.depth_++ > 0 || (device_.current_ = device_.MakeCurrent());
}

Device9::Scope::~Scope() {
  // The context is released and current_ cleared only when the outermost Scope ends.
  if (--device_.depth_ == 0) {
    device_.context_->Release();
    device_.current_ = false;
  }
  device_.mutex_.unlock();
}

// ---- creation ----

Device9::Device9(D3DDISPLAYMODE mode)
    : mode_(mode),
      backBuffer_(this, Surface9::Kind::BackBuffer, nullptr, D3DFMT_X8R8G8B8, 0, 0, D3DUSAGE_RENDERTARGET,
                  D3DPOOL_DEFAULT),
      world_(Identity()),
      view_(Identity()),
      projection_(Identity()),
      combined_(Identity()) {
  renderTarget_ = &backBuffer_;
}

HRESULT Device9::Create(HWND window, UINT width, UINT height, D3DDISPLAYMODE mode, IDirect3DDevice9** out) {
  auto* device = new (std::nothrow) Device9(mode);
  if (!device) return E_OUTOFMEMORY;
  // A failed device is released through its reference count instead of being deleted, so it is
  // freed the way any other device is.
  if (!device->Initialize(window, width, height)) {
    device->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *out = device;
  return S_OK;
}

// The window is looked up here; its GL context is taken at the device's first use, so that
// whatever the caller does meanwhile (opening the movie) overlaps the driver's start.
bool Device9::Initialize(HWND window, UINT width, UINT height) {
  window_ = IdFromHwnd(window);
  context_ = MakeWindowContext(window);
  if (!context_) return false;
  TraceStage("device created");
  // A width or height of 0 takes the context's own size for the back buffer.
  backBuffer_.SetSize(width ? width : context_->Width(), height ? height : context_->Height());
  viewWidth_ = static_cast<GLsizei>(backBuffer_.width());
  viewHeight_ = static_cast<GLsizei>(backBuffer_.height());
  // Everything is dirty, so the first ApplyState sets all GL state.
  dirty_ = kAll;
  return true;
}

bool Device9::MakeCurrent() {
  if (initialized_) return context_->MakeCurrent();
  // A failed open sticks: later calls return false without trying again, and every Scope then
  // reports not ok.
  if (contextFailed_) return false;
  initialized_ = context_->Open() && context_->MakeCurrent() && SetUpContext();
  contextFailed_ = !initialized_;
  return initialized_;
}

bool Device9::SetUpContext() {
  // A context that served an earlier device, was made ahead or was made ready when it was made
  // holds the programs.
  if (const GlContextObjects* kept = context_->Kept())
    objects_ = *kept;
  else if (!objects_.Build())
    return false;
  TraceStage("device ready");
  // GL_MAX_TEXTURE_SIZE is only known here, on the first use of the device. The create calls and
  // GetDeviceCaps therefore take a Scope before they read it.
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  // A rasteriser that runs on the CPU samples slowly: there a whole-frame YUV copy is cheaper
  // converted on the CPU than drawn. A real GPU draws it.
  cpuFrames_.SetOn(context_->Software() && d3d9_testing::CpuFrameCopies());
  // With an alignment of 1, rows of any width are uploaded and read back with no padding between
  // them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glDisable(GL_DEPTH_TEST);
  // Any GL error still pending from the setup makes the context count as failed.
  return glGetError() == GL_NO_ERROR;
}

// The movie that owned the device is gone: a frame held for its dialog is never shown. A
// device that came up leaves its context, programs and all, to the next device; the state each
// device sets is set again from scratch (dirty_).
Device9::~Device9() {
  heldFrame_.DeviceGone();
  if (initialized_) context_->Keep(objects_);
}

HRESULT Device9::QueryInterface(REFIID riid, void** ppv) {
  return QueryFace<IDirect3DDevice9>(this, riid, IID_IDirect3DDevice9, ppv);
}

ULONG Device9::AddRef() { return AddRefImpl(); }

ULONG Device9::Release() { return ReleaseImpl(); }

void Device9::Forget(const void* resource) {
  // cpuFrames_ forgets the resource first, and is told whether the context is bound. A target that
  // goes away falls back to the back buffer, and each binding that changes is marked dirty so that
  // ApplyState binds it again.
  cpuFrames_.Forget(resource, current_);
  if (renderTarget_ == resource) {
    renderTarget_ = &backBuffer_;
    dirty_ |= kTarget;
  }
  if (texture_ == resource) {
    texture_ = nullptr;
    dirty_ |= kTexture;
  }
  if (stream_ == resource) {
    stream_ = nullptr;
    dirty_ |= kStream;
  }
}

// ---- queries ----

HRESULT Device9::TestCooperativeLevel() {
  switch (d3d9_testing::CurrentDeviceLoss()) {
    case d3d9_testing::LossState::Lost:
      return D3DERR_DEVICELOST;
    case d3d9_testing::LossState::NotReset:
      return D3DERR_DEVICENOTRESET;
    default:
      return S_OK;
  }
}

HRESULT Device9::GetDeviceCaps(D3DCAPS9* pCaps) {
  if (!pCaps) return D3DERR_INVALIDCALL;
  // The Scope is needed because maxTextureSize_ is only set once the context has been set up.
  Scope scope(*this);
  if (!scope.ok()) return D3DERR_DEVICELOST;
  const DWORD maxSize = static_cast<DWORD>(maxTextureSize_);
  *pCaps = D3DCAPS9{D3DDEVTYPE_HAL, 0, d3d9_testing::ReportPow2Textures() ? D3DPTEXTURECAPS_POW2 : 0u, maxSize,
                    maxSize};
  return S_OK;
}

HRESULT Device9::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) {
  if (iSwapChain != 0 || !pMode) return D3DERR_INVALIDCALL;
  *pMode = mode_;
  return S_OK;
}

HRESULT Device9::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE type,
                               IDirect3DSurface9** ppBackBuffer) {
  if (iSwapChain != 0 || iBackBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO || !ppBackBuffer)
    return D3DERR_INVALIDCALL;
  // The caller receives its own reference and must release it.
  backBuffer_.AddRef();
  *ppBackBuffer = &backBuffer_;
  return S_OK;
}

HRESULT Device9::GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** ppRenderTarget) {
  if (renderTargetIndex != 0 || !ppRenderTarget) return D3DERR_INVALIDCALL;
  // Only the mutex is taken, because no GL call is made here.
  std::lock_guard lock(mutex_);
  renderTarget_->AddRef();
  *ppRenderTarget = renderTarget_;
  return S_OK;
}

// ---- resources ----

// Each resource holds a reference on its device from here until it is freed (also when its GL
// side cannot be made: releasing it then lets the device go again). Scope held.
template <class Resource, class Face, class... Arguments>
HRESULT Device9::MakeResource(Face** out, Arguments... arguments) {
  auto* resource = new (std::nothrow) Resource(this, arguments...);
  if (!resource) return E_OUTOFMEMORY;
  AddRef();
  if (!resource->CreateGl()) {
    resource->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *out = resource;
  return S_OK;
}

HRESULT Device9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                               IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) {
  // A levels value of 0 or 1 passes, so every texture has a single level.
  if (!ppTexture || pSharedHandle || levels > 1) return D3DERR_INVALIDCALL;
  // A YUV texture is reported as unavailable, not as an invalid call. YUV is accepted only for
  // offscreen surfaces.
  if (IsYuv(format)) return D3DERR_NOTAVAILABLE;
  if (!IsRgb(format) || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  // When power-of-two textures are reported in the caps, sizes that are not powers of two are
  // refused, which keeps the device to what it reports.
  if (d3d9_testing::ReportPow2Textures() && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)))
    return D3DERR_INVALIDCALL;
  Scope scope(*this);
  if (!scope.ok()) return D3DERR_DEVICELOST;
  // This check comes after the Scope, since the limit is only known once the context is up.
  if (width > static_cast<UINT>(maxTextureSize_) || height > static_cast<UINT>(maxTextureSize_))
    return D3DERR_INVALIDCALL;
  return MakeResource<Texture9>(ppTexture, format, width, height, usage & D3DUSAGE_RENDERTARGET, pool);
}

HRESULT Device9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                             IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) {
  // Unlike textures, offscreen surfaces may be YUV, but the managed pool is refused.
  if (!ppSurface || pSharedHandle || pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  if ((!IsRgb(format) && !IsYuv(format)) || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  Scope scope(*this);
  if (!scope.ok()) return D3DERR_DEVICELOST;
  if (width > static_cast<UINT>(maxTextureSize_) || height > static_cast<UINT>(maxTextureSize_))
    return D3DERR_INVALIDCALL;
  return MakeResource<Surface9>(ppSurface, Surface9::Kind::Offscreen, nullptr, format, width, height, DWORD{0}, pool);
}

// Usage, FVF and pool are ignored: a buffer is only a number of bytes.
HRESULT Device9::CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9** ppVertexBuffer,
                                    HANDLE* pSharedHandle) {
  if (!ppVertexBuffer || pSharedHandle || length == 0) return D3DERR_INVALIDCALL;
  Scope scope(*this);
  if (!scope.ok()) return D3DERR_DEVICELOST;
  return MakeResource<VertexBuffer9>(ppVertexBuffer, length);
}

// ---- state ----

HRESULT Device9::SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* pRenderTarget) {
  auto* surface = dynamic_cast<Surface9*>(pRenderTarget);
  if (renderTargetIndex != 0 || !surface || surface->device() != this || !surface->IsRenderTarget())
    return D3DERR_INVALIDCALL;
  Scope scope(*this);
  // BeforeWrite runs before the target changes, even when the same surface is set again.
  BeforeWrite(surface);
  if (renderTarget_ != surface) {
    renderTarget_ = surface;
    dirty_ |= kTarget;
  }
  return S_OK;
}

HRESULT Device9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* pMatrix) {
  if (!pMatrix) return D3DERR_INVALIDCALL;
  Scope scope(*this);
  switch (state) {
    case D3DTS_WORLD:
      world_ = *pMatrix;
      break;
    case D3DTS_VIEW:
      view_ = *pMatrix;
      break;
    case D3DTS_PROJECTION:
      projection_ = *pMatrix;
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  // The product of the matrices is only worked out again in ApplyState, so setting all three costs
  // one multiply.
  dirty_ |= kMatrix;
  return S_OK;
}

HRESULT Device9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  Scope scope(*this);
  // Only cull mode and lighting are supported; every other state is refused.
  if (state == D3DRS_CULLMODE) {
    if (value < D3DCULL_NONE || value > D3DCULL_CCW) return D3DERR_INVALIDCALL;
    cull_ = value;
    dirty_ |= kCull;
  } else if (state == D3DRS_LIGHTING) {
    lighting_ = value;
    // Lighting selects the program mode, which is applied together with the texture.
    dirty_ |= kTexture;
  } else {
    return D3DERR_INVALIDCALL;
  }
  return S_OK;
}

HRESULT Device9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (sampler != 0) return D3DERR_INVALIDCALL;
  Scope scope(*this);
  switch (type) {
    case D3DSAMP_ADDRESSU:
      addressU_ = value;
      break;
    case D3DSAMP_ADDRESSV:
      addressV_ = value;
      break;
    case D3DSAMP_MAGFILTER:
      magFilter_ = value;
      break;
    case D3DSAMP_MINFILTER:
      minFilter_ = value;
      break;
    case D3DSAMP_MIPFILTER:
      mipFilter_ = value;  // textures have one level: nothing to filter between
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  dirty_ |= kSampler;
  return S_OK;
}

HRESULT Device9::SetTexture(DWORD stage, IDirect3DTexture9* pTexture) {
  auto* texture = dynamic_cast<Texture9*>(pTexture);
  // A null texture unbinds stage 0. A texture of another device is refused.
  if (stage != 0 || (pTexture && (!texture || texture->level().device() != this))) return D3DERR_INVALIDCALL;
  Scope scope(*this);
  if (texture_ != texture) {
    texture_ = texture;
    dirty_ |= kTexture;
  }
  return S_OK;
}

HRESULT Device9::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* pStreamData, UINT offsetInBytes,
                                 UINT stride) {
  auto* buffer = dynamic_cast<VertexBuffer9*>(pStreamData);
  if (streamNumber != 0 || (pStreamData && !buffer)) return D3DERR_INVALIDCALL;
  Scope scope(*this);
  // The dirty bit is set only on a real change, so setting the same stream again costs nothing.
  if (stream_ != buffer || streamOffset_ != offsetInBytes || stride_ != stride) {
    stream_ = buffer;
    streamOffset_ = offsetInBytes;
    stride_ = stride;
    dirty_ |= kStream;
  }
  return S_OK;
}

HRESULT Device9::SetFVF(DWORD fvf) {
  Scope scope(*this);
  // The FVF is only stored; DrawPrimitive checks it.
  fvf_ = fvf;
  return S_OK;
}

void Device9::BindTarget(Surface9& target) {
  glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
  // The back buffer's viewport follows the window size from FollowWindowSize, so its picture is
  // stretched over the window. Any other target is drawn at its own size.
  if (&target == &backBuffer_)
    glViewport(0, 0, viewWidth_, viewHeight_);
  else
    glViewport(0, 0, static_cast<GLsizei>(target.width()), static_cast<GLsizei>(target.height()));
}

void Device9::ApplyState() {
  if (!dirty_) return;
  if (dirty_ & kProgram) {
    objects_.fixed.Use();
    glBindVertexArray(objects_.vao);
    glBindSampler(0, objects_.sampler);
  }
  // kTarget comes before kCull and adds it. A change of flip reverses the winding, and the cull
  // bit is then handled in this same pass.
  if (dirty_ & kTarget) {
    BindTarget(*renderTarget_);
    objects_.fixed.SetFlipY(TargetIsFlipped() ? -1.0f : 1.0f);
    dirty_ |= kCull;
  }
  if (dirty_ & kMatrix) {
    // combined_ is also what cpuFrames_ reads in DrawPrimitive, to find how large a texture is
    // shown.
    combined_ = Multiply(Multiply(world_, view_), projection_);
    objects_.fixed.SetMatrix(&combined_.m[0][0]);
  }
  if (dirty_ & kCull) {
    if (cull_ == D3DCULL_NONE) {
      glDisable(GL_CULL_FACE);
    } else {
      // Direct3D culls by the winding seen on screen; drawing into a texture turns the picture
      // upside down, which turns the winding round.
      const bool cullClockwise = (cull_ == D3DCULL_CW) != TargetIsFlipped();
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      // For example, CULL_CW on a target that is not flipped makes CCW the front face, so GL culls
      // the clockwise back faces.
      glFrontFace(cullClockwise ? GL_CCW : GL_CW);
    }
  }
  if (dirty_ & kSampler) {
    glSamplerParameteri(objects_.sampler, GL_TEXTURE_WRAP_S, GlAddress(addressU_));
    glSamplerParameteri(objects_.sampler, GL_TEXTURE_WRAP_T, GlAddress(addressV_));
    glSamplerParameteri(objects_.sampler, GL_TEXTURE_MAG_FILTER, GlFilter(magFilter_));
    glSamplerParameteri(objects_.sampler, GL_TEXTURE_MIN_FILTER, GlFilter(minFilter_));
  }
  if (dirty_ & kTexture) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->level().plane(0) : 0);
    // Lighting without lights leaves the vertices black, as the fixed function would.
    objects_.fixed.SetMode(lighting_ ? GlFixedFunctionProgram::Mode::Black
                             : texture_ ? GlFixedFunctionProgram::Mode::Textured : GlFixedFunctionProgram::Mode::White);
  }
  if (dirty_ & kStream) {
    if (stream_)
      BindDeviceVertices(stream_->buffer(), streamOffset_, static_cast<GLsizei>(stride_));
    else
      UnbindDeviceVertices();
  }
  dirty_ = 0;
}

// ---- drawing ----

HRESULT Device9::BeginScene() {
  Scope scope(*this);
  if (inScene_) return D3DERR_INVALIDCALL;
  // A second BeginScene without an EndScene is refused. Like Clear, a StretchRect into the back
  // buffer and each swap, a new scene drops a held frame.
  inScene_ = true;
  heldFrame_.Drop();
  return S_OK;
}

HRESULT Device9::EndScene() {
  Scope scope(*this);
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return S_OK;
}

HRESULT Device9::Clear(DWORD count, const D3DRECT* pRects, DWORD flags, D3DCOLOR color, float, DWORD) {
  if (count && !pRects) return D3DERR_INVALIDCALL;
  Scope scope(*this);
  if (!scope.ok()) return D3DERR_DEVICELOST;
  // Without D3DCLEAR_TARGET there is nothing to clear, and the call succeeds without touching the
  // target.
  if (!(flags & D3DCLEAR_TARGET)) return S_OK;  // no depth or stencil buffer
  heldFrame_.Drop();
  BeforeWrite(renderTarget_);
  if (renderTarget_ == &backBuffer_) drawnSincePresent_ = true;
  ApplyState();
  // D3DCOLOR is ARGB, red in bits 16 to 23 and alpha in the top byte: 0xFF102030 gives red 16/255
  // and alpha 1.
  const float rgba[4] = {static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                         static_cast<float>((color >> 8) & 0xFF) / 255.0f, static_cast<float>(color & 0xFF) / 255.0f,
                         static_cast<float>(color >> 24) / 255.0f};
  if (count == 0) {
    ClearAll(rgba);
    return S_OK;
  }
  const LONG height = static_cast<LONG>(renderTarget_->height());
  // The back buffer's rectangles, stretched as it is over the window.
  const bool window = renderTarget_ == &backBuffer_;
  const double sx = window ? double(viewWidth_) / renderTarget_->width() : 1.0;
  const double sy = window ? double(viewHeight_) / renderTarget_->height() : 1.0;
  std::vector<std::array<GLint, 4>> rects;
  rects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    const D3DRECT& r = pRects[i];
    // An empty or inverted rectangle is skipped rather than refused.
    if (r.x2 <= r.x1 || r.y2 <= r.y1) continue;
    // On a 480-row back buffer, rows 10 to 30 start at GL row 450. With the view 960 rows high, sy
    // is 2, so the clear covers rows 900 to 940. Each end is rounded on its own, so rectangles
    // that touch share an edge.
    const LONG y = TargetIsFlipped() ? r.y1 : height - r.y2;  // the window's rows count from the bottom
    const auto x1 = static_cast<GLint>(std::lround(r.x1 * sx)), y1 = static_cast<GLint>(std::lround(y * sy));
    rects.push_back({x1, y1, static_cast<GLint>(std::lround(r.x2 * sx)) - x1,
                     static_cast<GLint>(std::lround((y + r.y2 - r.y1) * sy)) - y1});
  }
  ClearRects(rgba, rects);
  return S_OK;
}

HRESULT Device9::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) {
  // A strip of n triangles uses n + 2 vertices and a list uses 3n. The 64-bit count cannot
  // overflow for any UINT count.
  std::uint64_t vertices = 0;
  if (primitiveType == D3DPT_TRIANGLESTRIP)
    vertices = static_cast<std::uint64_t>(primitiveCount) + 2;
  else if (primitiveType == D3DPT_TRIANGLELIST)
    vertices = static_cast<std::uint64_t>(primitiveCount) * 3;
  else
    return D3DERR_INVALIDCALL;
  Scope scope(*this);
  constexpr UINT kVertexSize = sizeof(DeviceVertex);
  if (!inScene_ || !stream_ || fvf_ != (D3DFVF_XYZ | D3DFVF_TEX1) || stride_ < kVertexSize || primitiveCount == 0)
    return D3DERR_INVALIDCALL;
  // Only the last vertex's DeviceVertex has to fit, not a whole stride. With offset 0, 6 vertices,
  // a stride of 24 and a 20-byte vertex, the end is 144, and 140 bytes must fit in the buffer.
  const std::uint64_t end = streamOffset_ + (startVertex + vertices) * static_cast<std::uint64_t>(stride_);
  if (end - (stride_ - kVertexSize) > stream_->length()) return D3DERR_INVALIDCALL;
  // Arguments are checked before the loss check, so a bad call reports INVALIDCALL even when the
  // context is lost.
  if (!scope.ok()) return D3DERR_DEVICELOST;
  // The state is applied before BeforeDraw, so the combined_ that BeforeDraw reads holds the
  // latest transforms.
  ApplyState();
  // drawnSincePresent_ makes PresentToWindow refuse, because the window no longer shows the back
  // buffer.
  if (renderTarget_ == &backBuffer_) drawnSincePresent_ = true;
  if (texture_ &&
      cpuFrames_.BeforeDraw(CpuFramePath::Draw{texture_->level(), renderTarget_->width(), renderTarget_->height(),
                                               stream_->data() + streamOffset_, stride_, startVertex, primitiveCount,
                                               primitiveType == D3DPT_TRIANGLESTRIP, combined_}))
    ApplyState();
  if (primitiveType == D3DPT_TRIANGLELIST) {
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertices));
    return S_OK;
  }
  strips_.Draw(static_cast<GLint>(startVertex), static_cast<GLsizei>(primitiveCount));
  return S_OK;
}

HRESULT Device9::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                         const void* pDirtyRegion) {
  // Only a whole-surface present is supported, and a lost device reports the loss before any work
  // is done.
  if (pSourceRect || pDestRect || pDirtyRegion) return D3DERR_INVALIDCALL;
  if (d3d9_testing::CurrentDeviceLoss() != d3d9_testing::LossState::None) return D3DERR_DEVICELOST;
  if (hDestWindowOverride) return PresentToWindow(IdFromHwnd(hDestWindowOverride));
  // The first present may be held until a dialog is drawn. It then returns S_OK at once, and the
  // swap is made later by PresentHeld.
  if (!presented_ && HoldUntilDialogDrawn()) return S_OK;
  Scope scope(*this);
  if (!scope.ok()) return D3DERR_DEVICELOST;
  StageTimer timer(d3d9_testing::AddPresentTime);
  SwapToWindow();
  TraceStage("first present");
  return S_OK;
}

HRESULT Device9::PresentToWindow(std::uint64_t window) {
  // What the last Present put on the device's window: with the copy swap effect that is the
  // back buffer, as long as nothing was drawn since. The X server copies it (after that swap).
  std::lock_guard lock(mutex_);
  if (!presented_ || drawnSincePresent_) return D3DERR_INVALIDCALL;
  StageTimer timer(d3d9_testing::AddPresentTime);
  return CopyWindowPicture(window_, window) ? S_OK : D3DERR_INVALIDCALL;
}

void Device9::SwapToWindow() {
  // EndFrame runs before the swap: deferred copies are converted, and the draws after the swap
  // count towards the next frame.
  cpuFrames_.EndFrame(current_);
  context_->SwapBuffers();
  drawnSincePresent_ = false;
  FollowWindowSize();
  // presented_ lets PresentToWindow copy the window picture from now on.
  presented_ = true;
  heldFrame_.Drop();
}

void Device9::FollowWindowSize() {
  unsigned width = 0, height = 0;
  if (!context_->CurrentSize(&width, &height) || !width || !height) return;
  // When the window differs from the size the context reports, the viewport follows the window.
  // Otherwise it returns to the back buffer's size. With a 640x480 back buffer and a context of
  // 800x600, a window of 1024x768 gives a 1024x768 view, and a window back at 800x600 gives
  // 640x480.
  const bool resized = width != context_->Width() || height != context_->Height();
  const auto viewWidth = static_cast<GLsizei>(resized ? width : backBuffer_.width());
  const auto viewHeight = static_cast<GLsizei>(resized ? height : backBuffer_.height());
  if (viewWidth != viewWidth_ || viewHeight != viewHeight_) {
    viewWidth_ = viewWidth;
    viewHeight_ = viewHeight;
    dirty_ |= kTarget;
  }
}

bool Device9::HoldUntilDialogDrawn() {
  {
    // Only Hold runs under the mutex; ShowWhenDialogDrawn is called after the lock is released.
    std::lock_guard lock(mutex_);
    heldFrame_.Hold();
  }
  // (never run once the device is gone: see ~Device9)
  return heldFrame_.ShowWhenDialogDrawn(window_, [this] { PresentHeld(); });
}

void Device9::PresentHeld() {
  Scope scope(*this);
  // A Drop since the hold leaves nothing waiting, so the frame is not swapped. Neither is it
  // swapped once the window is gone.
  if (!scope.ok() || !heldFrame_.waiting() || !context_->WindowExists()) return;
  SwapToWindow();
}

HRESULT Device9::StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                             IDirect3DSurface9* pDestSurface, const RECT* pDestRect, D3DTEXTUREFILTERTYPE filter) {
  auto* source = dynamic_cast<Surface9*>(pSourceSurface);
  auto* destination = dynamic_cast<Surface9*>(pDestSurface);
  if (!source || !destination || source == destination || source->device() != this ||
      destination->device() != this || !destination->IsRenderTarget() ||
      source->kind() == Surface9::Kind::BackBuffer)
    return D3DERR_INVALIDCALL;
  // A null rectangle stands for the whole surface, and both rectangles must lie inside their
  // surfaces.
  const RECT sourceRect = pSourceRect ? *pSourceRect : RECT{0, 0, LONG(source->width()), LONG(source->height())};
  const RECT destRect =
      pDestRect ? *pDestRect : RECT{0, 0, LONG(destination->width()), LONG(destination->height())};
  if (!RectInside(sourceRect, source->width(), source->height()) ||
      !RectInside(destRect, destination->width(), destination->height()))
    return D3DERR_INVALIDCALL;
  Scope scope(*this);
  // BeforeCopy runs before the locked-source and loss checks, so a deferred copy is settled even
  // by a copy that then fails.
  cpuFrames_.BeforeCopy(current_);
  if (destination == &backBuffer_) {
    heldFrame_.Drop();
    drawnSincePresent_ = true;
  }
  if (source->IsLocked()) return D3DERR_INVALIDCALL;
  if (!scope.ok()) return D3DERR_DEVICELOST;
  StageTimer timer(d3d9_testing::AddCopyTime);
  // When cpuFrames_ takes the copy, it may have bound a texture of its own, so the texture binding
  // is marked dirty.
  if (cpuFrames_.Copy(*source, sourceRect, *destination, destRect, destination == renderTarget_)) {
    dirty_ |= kTexture;
    return glGetError() == GL_NO_ERROR ? S_OK : D3DERR_INVALIDCALL;
  }

  BindTarget(*destination);
  const float dw = static_cast<float>(destination->width());
  const float dh = static_cast<float>(destination->height());
  const float sw = static_cast<float>(source->width());
  const float sh = static_cast<float>(source->height());
  // Row 0 of a texture target is the top of the picture; the window's top is at +1.
  const float flip = destination->kind() == Surface9::Kind::BackBuffer ? -1.0f : 1.0f;
  // The conversion is built from the surface's YUV info and height. RGB sources are drawn by the
  // Rgb program, YV12 by the three-plane program and other YUV formats by the two-plane program.
  const YuvConversion conversion = MakeYuvConversion(source->yuvInfo(), source->height());
  const bool yuv = IsYuv(source->format());
  // The planes are uploaded before the draw samples them.
  source->UploadPlanes();
  objects_.Draw(GlContextObjects::Copy{
      {source->plane(0), source->plane(1), source->plane(2)},
      !yuv ? GlCopyProgram::Source::Rgb
      : source->format() == D3DFMT_YV12 ? GlCopyProgram::Source::ThreePlanes : GlCopyProgram::Source::TwoPlanes,
      conversion.matrix,
      conversion.offset,
      GlFilter(filter),
      {float(sourceRect.left) / sw, float(sourceRect.top) / sh, float(sourceRect.right) / sw,
       float(sourceRect.bottom) / sh},
      {float(destRect.left) / dw * 2.0f - 1.0f, flip * (float(destRect.top) / dh * 2.0f - 1.0f),
       float(destRect.right) / dw * 2.0f - 1.0f, flip * (float(destRect.bottom) / dh * 2.0f - 1.0f)}});
  // The copy draw used its own program, target and bindings, so every piece of device state is
  // applied again before the next draw.
  dirty_ = kAll;
  return glGetError() == GL_NO_ERROR ? S_OK : D3DERR_INVALIDCALL;
}
