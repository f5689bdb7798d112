#include "D3D9Device.h"

#include <xcb/xcb.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "D3D9Formats.h"
#include "starttrace.h"
#include "windowdrawn.h"
#include "x11display.h"
#include "winuser.h"

using namespace d3d9_formats;

namespace {

D3DMATRIX Identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// Row-vector product, as Direct3D composes transforms.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

GLint GlFilter(DWORD filter) { return filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST; }
GLint GlAddress(DWORD address) { return address == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

// Adds the time its scope took to one of the benchmarks' counters.
class StageTimer {
 public:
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
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && static_cast<UINT>(r.right) <= width &&
         static_cast<UINT>(r.bottom) <= height;
}

}  // namespace

// ---- Scope ----

Device9::Scope::Scope(Device9& device) : device_(device) {
  device_.mutex_.lock();
  ok_ = device_.depth_++ > 0 || (device_.current_ = device_.MakeCurrent());
}

Device9::Scope::~Scope() {
  if (--device_.depth_ == 0) {
    device_.gl_.Release();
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
  if (!gl_.Find(window_)) return false;
  TraceStage("device created");
  backBuffer_.SetSize(width ? width : gl_.Width(), height ? height : gl_.Height());
  viewWidth_ = static_cast<GLsizei>(backBuffer_.width());
  viewHeight_ = static_cast<GLsizei>(backBuffer_.height());
  dirty_ = kAll;
  return true;
}

bool Device9::MakeCurrent() {
  if (initialized_) return gl_.MakeCurrent();
  if (contextFailed_) return false;
  initialized_ = gl_.Open() && gl_.MakeCurrent() && SetUpContext();
  contextFailed_ = !initialized_;
  return initialized_;
}

bool Device9::SetUpContext() {
  // A context that served an earlier device (or was made ahead) still holds its programs.
  if (const GlContextObjects* kept = gl_.Kept())
    objects_ = *kept;
  else if (!objects_.Build())
    return false;
  TraceStage("device ready");
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  // A rasteriser that runs on the CPU samples slowly: there a whole-frame YUV copy is cheaper
  // converted on the CPU than drawn. A real GPU draws it.
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string_view name = renderer ? renderer : "";
  const bool software = name.find("llvmpipe") != name.npos || name.find("softpipe") != name.npos ||
                        name.find("Software Rasterizer") != name.npos;
  cpuYuvCopy_ = software && d3d9_testing::CpuFrameCopies();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glDisable(GL_DEPTH_TEST);
  return glGetError() == GL_NO_ERROR;
}

// A device that came up leaves its context, programs and all, to the next device; the
// state each device sets is set again from scratch (dirty_).
Device9::~Device9() {
  if (sizeRequest_) xcb_discard_reply(SharedXcbConnection(), sizeRequest_);
  if (initialized_) gl_.Keep(objects_);
}

HRESULT Device9::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
    *ppv = static_cast<IDirect3DDevice9*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG Device9::AddRef() { return ++refs_; }

ULONG Device9::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

void Device9::Forget(const void* resource) {
  // A source that goes away leaves what it held; a destination that goes away needs nothing.
  if (resource == waiting_.source) FinishWaitingCopy();
  if (resource == waiting_.destination) waiting_ = WaitingCopy{};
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
  backBuffer_.AddRef();
  *ppBackBuffer = &backBuffer_;
  return S_OK;
}

HRESULT Device9::GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** ppRenderTarget) {
  if (renderTargetIndex != 0 || !ppRenderTarget) return D3DERR_INVALIDCALL;
  std::lock_guard lock(mutex_);
  renderTarget_->AddRef();
  *ppRenderTarget = renderTarget_;
  return S_OK;
}

// ---- resources ----

HRESULT Device9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                               IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) {
  if (!ppTexture || pSharedHandle || levels > 1) return D3DERR_INVALIDCALL;
  if (IsYuv(format)) return D3DERR_NOTAVAILABLE;
  if (!IsRgb(format) || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if (d3d9_testing::ReportPow2Textures() && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)))
    return D3DERR_INVALIDCALL;
  Scope scope(*this);
  if (!scope.ok()) return D3DERR_DEVICELOST;
  if (width > static_cast<UINT>(maxTextureSize_) || height > static_cast<UINT>(maxTextureSize_))
    return D3DERR_INVALIDCALL;
  auto* texture = new (std::nothrow) Texture9(this, format, width, height, usage & D3DUSAGE_RENDERTARGET, pool);
  if (!texture) return E_OUTOFMEMORY;
  AddRef();
  if (!texture->level().CreateGl()) {
    texture->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *ppTexture = texture;
  return S_OK;
}

HRESULT Device9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                             IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) {
  if (!ppSurface || pSharedHandle || pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  if ((!IsRgb(format) && !IsYuv(format)) || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  Scope scope(*this);
  if (!scope.ok()) return D3DERR_DEVICELOST;
  if (width > static_cast<UINT>(maxTextureSize_) || height > static_cast<UINT>(maxTextureSize_))
    return D3DERR_INVALIDCALL;
  auto* surface =
      new (std::nothrow) Surface9(this, Surface9::Kind::Offscreen, nullptr, format, width, height, 0, pool);
  if (!surface) return E_OUTOFMEMORY;
  AddRef();
  if (!surface->CreateGl()) {
    surface->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *ppSurface = surface;
  return S_OK;
}

HRESULT Device9::CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9** ppVertexBuffer,
                                    HANDLE* pSharedHandle) {
  if (!ppVertexBuffer || pSharedHandle || length == 0) return D3DERR_INVALIDCALL;
  Scope scope(*this);
  if (!scope.ok()) return D3DERR_DEVICELOST;
  auto* buffer = new (std::nothrow) VertexBuffer9(this, length);
  if (!buffer) return E_OUTOFMEMORY;
  AddRef();
  if (!buffer->CreateGl()) {
    buffer->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *ppVertexBuffer = buffer;
  return S_OK;
}

// ---- state ----

HRESULT Device9::SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* pRenderTarget) {
  auto* surface = dynamic_cast<Surface9*>(pRenderTarget);
  if (renderTargetIndex != 0 || !surface || surface->device() != this || !surface->IsRenderTarget())
    return D3DERR_INVALIDCALL;
  Scope scope(*this);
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
  dirty_ |= kMatrix;
  return S_OK;
}

HRESULT Device9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  Scope scope(*this);
  if (state == D3DRS_CULLMODE) {
    if (value < D3DCULL_NONE || value > D3DCULL_CCW) return D3DERR_INVALIDCALL;
    cull_ = value;
    dirty_ |= kCull;
  } else if (state == D3DRS_LIGHTING) {
    lighting_ = value;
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
  fvf_ = fvf;
  return S_OK;
}

void Device9::BindTarget() {
  glBindFramebuffer(GL_FRAMEBUFFER, renderTarget_->Framebuffer());
  if (renderTarget_ == &backBuffer_)
    glViewport(0, 0, viewWidth_, viewHeight_);
  else
    glViewport(0, 0, static_cast<GLsizei>(renderTarget_->width()), static_cast<GLsizei>(renderTarget_->height()));
}

void Device9::ApplyState() {
  if (!dirty_) return;
  if (dirty_ & kProgram) {
    objects_.fixed.Use();
    glBindVertexArray(objects_.vao);
    glBindSampler(0, objects_.sampler);
  }
  if (dirty_ & kTarget) {
    BindTarget();
    objects_.fixed.SetFlipY(TargetIsFlipped() ? -1.0f : 1.0f);
    dirty_ |= kCull;
  }
  if (dirty_ & kMatrix) {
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
    if (stream_) {
      glBindBuffer(GL_ARRAY_BUFFER, stream_->buffer());
      const auto offset = static_cast<std::uintptr_t>(streamOffset_);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride_), reinterpret_cast<void*>(offset));
      glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride_),
                            reinterpret_cast<void*>(offset + 12));
      glEnableVertexAttribArray(0);
      glEnableVertexAttribArray(1);
    } else {
      glDisableVertexAttribArray(0);
      glDisableVertexAttribArray(1);
    }
  }
  dirty_ = 0;
}

// ---- drawing ----

HRESULT Device9::BeginScene() {
  Scope scope(*this);
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  owing_ = false;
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
  if (!(flags & D3DCLEAR_TARGET)) return S_OK;  // no depth or stencil buffer
  owing_ = false;
  BeforeWrite(renderTarget_);
  ApplyState();
  glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
               static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>(color >> 24) / 255.0f);
  if (count == 0) {
    glClear(GL_COLOR_BUFFER_BIT);
    return S_OK;
  }
  const LONG height = static_cast<LONG>(renderTarget_->height());
  // The back buffer's rectangles, stretched as it is over the window.
  const bool window = renderTarget_ == &backBuffer_;
  const double sx = window ? double(viewWidth_) / renderTarget_->width() : 1.0;
  const double sy = window ? double(viewHeight_) / renderTarget_->height() : 1.0;
  glEnable(GL_SCISSOR_TEST);
  for (DWORD i = 0; i < count; ++i) {
    const D3DRECT& r = pRects[i];
    if (r.x2 <= r.x1 || r.y2 <= r.y1) continue;
    const LONG y = TargetIsFlipped() ? r.y1 : height - r.y2;  // the window's rows count from the bottom
    const auto x1 = static_cast<GLint>(std::lround(r.x1 * sx)), y1 = static_cast<GLint>(std::lround(y * sy));
    glScissor(x1, y1, static_cast<GLsizei>(std::lround(r.x2 * sx)) - x1,
              static_cast<GLsizei>(std::lround((y + r.y2 - r.y1) * sy)) - y1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  return S_OK;
}

HRESULT Device9::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) {
  std::uint64_t vertices = 0;
  if (primitiveType == D3DPT_TRIANGLESTRIP)
    vertices = static_cast<std::uint64_t>(primitiveCount) + 2;
  else if (primitiveType == D3DPT_TRIANGLELIST)
    vertices = static_cast<std::uint64_t>(primitiveCount) * 3;
  else
    return D3DERR_INVALIDCALL;
  Scope scope(*this);
  if (!inScene_ || !stream_ || fvf_ != (D3DFVF_XYZ | D3DFVF_TEX1) || stride_ < 20 || primitiveCount == 0)
    return D3DERR_INVALIDCALL;
  const std::uint64_t end = streamOffset_ + (startVertex + vertices) * static_cast<std::uint64_t>(stride_);
  if (end - (stride_ - 20) > stream_->length()) return D3DERR_INVALIDCALL;
  if (!scope.ok()) return D3DERR_DEVICELOST;
  ApplyState();
  if (cpuYuvCopy_ && texture_) {
    NoteShown(startVertex, primitiveCount, primitiveType == D3DPT_TRIANGLESTRIP);
    if (waiting_.destination == &texture_->level() && MakeWaitingCopy()) ApplyState();
  }
  if (primitiveType == D3DPT_TRIANGLELIST) {
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertices));
    return S_OK;
  }
  // A strip goes to GL as the list of its triangles, each in the strip's winding: a
  // rasteriser on the CPU recognises a rectangle in two listed triangles, not in a strip.
  if (stripIndices_.size() < primitiveCount * 3u) {
    const std::size_t had = stripIndices_.size() / 3;
    stripIndices_.resize(primitiveCount * 3u);
    for (std::size_t i = had; i < primitiveCount; ++i) {
      const auto n = static_cast<GLuint>(i);
      const bool odd = i & 1;
      stripIndices_[3 * i] = odd ? n + 1 : n;
      stripIndices_[3 * i + 1] = odd ? n : n + 1;
      stripIndices_[3 * i + 2] = n + 2;
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(stripIndices_.size() * sizeof(GLuint)),
                 stripIndices_.data(), GL_STATIC_DRAW);
  }
  glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(primitiveCount * 3u), GL_UNSIGNED_INT, nullptr,
                           static_cast<GLint>(startVertex));
  return S_OK;
}

void Device9::NoteShown(UINT startVertex, UINT primitiveCount, bool strip) {
  Surface9& level = texture_->level();
  Surface9::Shown& shown = level.shown();
  if (!shown.drawn || shown.frame != frame_) shown = Surface9::Shown{true, frame_, 0.0f, 0.0f};
  // Each triangle's extent on the target against its extent in texels, per axis: for the
  // halves of an axis-aligned quad, the quad's own.
  const float halfWidth = static_cast<float>(renderTarget_->width()) / 2.0f;
  const float halfHeight = static_cast<float>(renderTarget_->height()) / 2.0f;
  const float texels[2] = {static_cast<float>(level.width()), static_cast<float>(level.height())};
  const std::uint8_t* base = stream_->data() + streamOffset_;
  constexpr float kMagnified = 1e9f;
  for (UINT t = 0; t < primitiveCount; ++t) {
    float low[4] = {kMagnified, kMagnified, kMagnified, kMagnified};
    float high[4] = {-kMagnified, -kMagnified, -kMagnified, -kMagnified};
    for (UINT k = 0; k < 3; ++k) {
      const UINT index = startVertex + (strip ? t + k : 3 * t + k);
      float v[5];
      std::memcpy(v, base + static_cast<std::size_t>(index) * stride_, sizeof v);
      const D3DMATRIX& m = combined_;
      const float w = v[0] * m.m[0][3] + v[1] * m.m[1][3] + v[2] * m.m[2][3] + m.m[3][3];
      if (!(w > 0.0f)) {
        shown.x = shown.y = kMagnified;  // behind the eye: no telling
        return;
      }
      const float at[4] = {(v[0] * m.m[0][0] + v[1] * m.m[1][0] + v[2] * m.m[2][0] + m.m[3][0]) / w * halfWidth,
                           (v[0] * m.m[0][1] + v[1] * m.m[1][1] + v[2] * m.m[2][1] + m.m[3][1]) / w * halfHeight,
                           v[3] * texels[0], v[4] * texels[1]};
      for (int i = 0; i < 4; ++i) {
        low[i] = std::min(low[i], at[i]);
        high[i] = std::max(high[i], at[i]);
      }
    }
    float* scale[2] = {&shown.x, &shown.y};
    for (int axis = 0; axis < 2; ++axis) {
      const float onTarget = high[axis] - low[axis], inTexels = high[axis + 2] - low[axis + 2];
      if (inTexels > 0.0f)
        *scale[axis] = std::max(*scale[axis], onTarget / inTexels);
      else if (onTarget > 0.0f)
        *scale[axis] = kMagnified;
    }
  }
}

HRESULT Device9::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                         const void* pDirtyRegion) {
  if (pSourceRect || pDestRect || hDestWindowOverride || pDirtyRegion) return D3DERR_INVALIDCALL;
  if (d3d9_testing::CurrentDeviceLoss() != d3d9_testing::LossState::None) return D3DERR_DEVICELOST;
  if (!presented_ && HoldUntilDialogDrawn()) return S_OK;
  Scope scope(*this);
  if (!scope.ok()) return D3DERR_DEVICELOST;
  StageTimer timer(d3d9_testing::AddPresentTime);
  SwapToWindow();
  TraceStage("first present");
  return S_OK;
}

void Device9::SwapToWindow() {
  FinishWaitingCopy();
  gl_.SwapBuffers();
  FollowWindowSize();
  ++frame_;
  presented_ = true;
  owing_ = false;
}

void Device9::FollowWindowSize() {
  xcb_connection_t* connection = SharedXcbConnection();
  if (!connection) return;
  if (sizeRequest_) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, {sizeRequest_}, &error);
    std::free(error);
    if (geometry && geometry->width && geometry->height) {
      const bool resized = geometry->width != gl_.Width() || geometry->height != gl_.Height();
      const GLsizei width = resized ? geometry->width : static_cast<GLsizei>(backBuffer_.width());
      const GLsizei height = resized ? geometry->height : static_cast<GLsizei>(backBuffer_.height());
      if (width != viewWidth_ || height != viewHeight_) {
        viewWidth_ = width;
        viewHeight_ = height;
        dirty_ |= kTarget;
      }
    }
    std::free(geometry);
  }
  sizeRequest_ = xcb_get_geometry(connection, static_cast<xcb_drawable_t>(window_)).sequence;
  xcb_flush(connection);
}

bool Device9::HoldUntilDialogDrawn() {
  {
    std::lock_guard lock(mutex_);
    owing_ = true;
  }
  // The wait keeps the device: it is let go when the dialog is drawn or the wait replaced.
  AddRef();
  std::shared_ptr<Device9> self(this, [](Device9* device) { device->Release(); });
  return DeferUntilWindowDrawn(window_, this, [self] { self->PresentHeld(); });
}

void Device9::PresentHeld() {
  Scope scope(*this);
  // (a device that only this wait still holds belongs to a movie already gone)
  if (!scope.ok() || !owing_ || refs_ == 1 || !IsWindow(HwndFromId(window_))) return;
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
  const RECT sourceRect = pSourceRect ? *pSourceRect : RECT{0, 0, LONG(source->width()), LONG(source->height())};
  const RECT destRect =
      pDestRect ? *pDestRect : RECT{0, 0, LONG(destination->width()), LONG(destination->height())};
  if (!RectInside(sourceRect, source->width(), source->height()) ||
      !RectInside(destRect, destination->width(), destination->height()))
    return D3DERR_INVALIDCALL;
  Scope scope(*this);
  FinishWaitingCopy();
  if (destination == &backBuffer_) owing_ = false;
  if (source->IsLocked()) return D3DERR_INVALIDCALL;
  if (!scope.ok()) return D3DERR_DEVICELOST;
  StageTimer timer(d3d9_testing::AddCopyTime);
  if (CopyYuvWhole(*source, sourceRect, *destination, destRect))
    return glGetError() == GL_NO_ERROR ? S_OK : D3DERR_INVALIDCALL;

  glBindFramebuffer(GL_FRAMEBUFFER, destination->Framebuffer());
  const float dw = static_cast<float>(destination->width());
  const float dh = static_cast<float>(destination->height());
  if (destination == &backBuffer_)
    glViewport(0, 0, viewWidth_, viewHeight_);
  else
    glViewport(0, 0, static_cast<GLsizei>(dw), static_cast<GLsizei>(dh));
  glDisable(GL_CULL_FACE);
  glBindVertexArray(objects_.copyVao);
  glBindSampler(0, 0);

  const float sw = static_cast<float>(source->width());
  const float sh = static_cast<float>(source->height());
  const float sourceCoords[4] = {float(sourceRect.left) / sw, float(sourceRect.top) / sh,
                                 float(sourceRect.right) / sw, float(sourceRect.bottom) / sh};
  // Row 0 of a texture target is the top of the picture; the window's top is at +1.
  const float flip = destination->kind() == Surface9::Kind::BackBuffer ? -1.0f : 1.0f;
  const float destCoords[4] = {float(destRect.left) / dw * 2.0f - 1.0f, flip * (float(destRect.top) / dh * 2.0f - 1.0f),
                               float(destRect.right) / dw * 2.0f - 1.0f,
                               flip * (float(destRect.bottom) / dh * 2.0f - 1.0f)};

  source->UploadPlanes();
  const GLint lumaFilter = filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
  for (int i = 2; i >= 0; --i) {
    if (!source->plane(i)) continue;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    glBindTexture(GL_TEXTURE_2D, source->plane(i));
    const GLint planeFilter = i == 0 ? lumaFilter : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, planeFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, planeFilter);
  }
  if (IsYuv(source->format())) {
    const YuvConversion conversion = MakeYuvConversion(source->yuvInfo(), source->height());
    objects_.copy.Use(source->format() == D3DFMT_YV12 ? GlCopyProgram::Source::ThreePlanes
                                                : GlCopyProgram::Source::TwoPlanes);
    objects_.copy.SetConversion(conversion.matrix, conversion.offset);
  } else {
    objects_.copy.Use(GlCopyProgram::Source::Rgb);
  }
  objects_.copy.SetRects(sourceCoords, destCoords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  dirty_ = kAll;
  return glGetError() == GL_NO_ERROR ? S_OK : D3DERR_INVALIDCALL;
}

bool Device9::CopyYuvWhole(Surface9& source, const RECT& sourceRect, Surface9& destination, const RECT& destRect) {
  const UINT width = source.width(), height = source.height();
  const bool whole = sourceRect.left == 0 && sourceRect.top == 0 && static_cast<UINT>(sourceRect.right) == width &&
                     static_cast<UINT>(sourceRect.bottom) == height && destRect.left == 0 && destRect.top == 0 &&
                     static_cast<UINT>(destRect.right) == width && static_cast<UINT>(destRect.bottom) == height;
  if (!cpuYuvCopy_ || !whole || !IsYuv(source.format()) || !source.bits() ||
      destination.kind() == Surface9::Kind::BackBuffer || destination.width() != width ||
      destination.height() != height)
    return false;
  const Surface9::Shown& shown = destination.shown();
  if (!shown.drawn && &destination != renderTarget_) {
    waiting_ = WaitingCopy{&source, &destination};
    dirty_ |= kTexture;
    return true;
  }
  const bool recent = shown.drawn && shown.frame + 1 >= frame_ && &destination != renderTarget_;
  const CopySize size = SizeShown(width, height, recent ? shown.x : 1.0f, recent ? shown.y : 1.0f);
  return ConvertWhole(source, destination, size.width, size.height);
}

// Shown at half its size or less: copied at the size it is shown, area-filtered, and sampled
// texel for texel from that; else whole.
Device9::CopySize Device9::SizeShown(UINT width, UINT height, float x, float y) {
  if (x > 0.5f || y > 0.5f) return {width, height};
  // (less a rounding error's worth, so that 240.0001 pixels stay 240)
  return {std::max(1u, static_cast<UINT>(std::ceil(static_cast<float>(width) * x - 0.01f))),
          std::max(1u, static_cast<UINT>(std::ceil(static_cast<float>(height) * y - 0.01f)))};
}

bool Device9::ConvertWhole(Surface9& source, Surface9& destination, UINT outWidth, UINT outHeight) {
  const UINT width = source.width(), height = source.height();
  const std::size_t pixels = static_cast<std::size_t>(outWidth) * outHeight;
  if (pixels > convertedSize_) {
    converted_.reset(new (std::nothrow) std::uint32_t[pixels]);
    convertedSize_ = converted_ ? pixels : 0;
    if (!converted_) return false;
  }
  if (outWidth == width && outHeight == height) {
    yuvToRgb_.Convert(source.format(), source.bits(), source.pitch(), width, height,
                      MakeYuvConversion(source.yuvInfo(), height), converted_.get());
  } else if (!yuvScaler_.Convert(source.format(), source.bits(), source.pitch(), width, height, source.yuvInfo(),
                                 outWidth, outHeight, converted_.get())) {
    return false;
  }
  destination.StoreRgb(outWidth, outHeight, converted_.get());
  dirty_ |= kTexture;
  return true;
}

bool Device9::MakeWaitingCopy() {
  Surface9& source = *waiting_.source;
  const CopySize size =
      SizeShown(source.width(), source.height(), waiting_.destination->shown().x, waiting_.destination->shown().y);
  if (waiting_.made && size.width <= waiting_.size.width && size.height <= waiting_.size.height) return false;
  // (at full size when the shown size is no help)
  waiting_.made = ConvertWhole(source, *waiting_.destination, size.width, size.height) ||
                  ConvertWhole(source, *waiting_.destination, source.width(), source.height());
  waiting_.size = size;
  return true;
}

void Device9::FinishWaitingCopy() {
  if (waiting_.source && !waiting_.made && current_)
    ConvertWhole(*waiting_.source, *waiting_.destination, waiting_.source->width(), waiting_.source->height());
  waiting_ = WaitingCopy{};
}

void Device9::BeforeWrite(const Surface9* surface) {
  if (surface && (surface == waiting_.source || surface == waiting_.destination)) FinishWaitingCopy();
}
