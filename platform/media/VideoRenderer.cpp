/*
 * Implements the renderless renderer. On the UI thread it is configured with renderless mode, one
 * stream and an allocator-presenter, and Connect then negotiates surfaces through
 * InitializeDevice. StartStreaming runs StreamLoop, which pops pictures from the frame queue,
 * waits until each is due on the media clock, and writes and presents it on the next surface in
 * turn. A device change only sets reallocate_, so the streaming thread itself terminates and
 * renegotiates the surfaces before its next picture. Disconnect joins that thread and stops
 * presentation before TerminateDevice.
 */
#include "VideoRenderer.h"

#include <algorithm>
#include <chrono>

#include "MediaClock.h"
#include "RendererNotify.h"
#include "media_testing.h"

namespace {
// The count of surfaces asked of the allocator-presenter; it may grant another count, which
// InitializeFor keeps in buffers_ for the turn-taking in Present.
constexpr DWORD kBuffers = 3;
// Late pictures are let go only while a later one is waiting, and never more than this
// many in a row, so that a slow machine still shows a moving picture.
constexpr int kMaxDropsInRow = 8;
}  // namespace

VideoRenderer::VideoRenderer() : notify_(new RendererNotify(this)) {}

VideoRenderer::~VideoRenderer() {
  // Disconnect joins the streaming thread and stops presentation first, so neither allocator nor
  // presenter is in use when released; Detach comes before Release so a notify object still
  // referenced elsewhere no longer reaches this renderer.
  Disconnect();
  presenter_.Release();
  allocator_.Release();
  notify_->Detach();
  notify_->Release();
}

HRESULT VideoRenderer::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IUnknown answers with the IBaseFilter face so every query for it yields the same identity
  // pointer; the notify face belongs to the separate RendererNotify object.
  if (riid == IID_IUnknown || riid == IID_IBaseFilter) return GiveFace<IBaseFilter>(this, ppv);
  if (riid == IID_IVMRFilterConfig9) return GiveFace<IVMRFilterConfig9>(this, ppv);
  if (riid == IID_IVMRSurfaceAllocatorNotify9) return GiveFace<IVMRSurfaceAllocatorNotify9>(notify_, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT VideoRenderer::SetRenderingMode(DWORD mode) {
  if (IsConnected()) return VFW_E_WRONG_STATE;
  if (mode != VMR9Mode_Renderless) return E_INVALIDARG;  // the only mode this renderer has
  mode_ = mode;
  return S_OK;
}

HRESULT VideoRenderer::SetNumberOfStreams(DWORD dwMaxStreams) {
  if (IsConnected()) return VFW_E_WRONG_STATE;
  if (dwMaxStreams != 1) return E_INVALIDARG;  // one movie, one stream: there is no mixer
  streams_ = dwMaxStreams;
  return S_OK;
}

HRESULT VideoRenderer::AdviseSurfaceAllocator(DWORD_PTR dwUserID, IVMRSurfaceAllocator9* allocator) {
  // Any earlier allocator is dropped first, so a null allocator simply clears it and later makes
  // Connect fail with VFW_E_CANNOT_RENDER.
  if (mode_ != VMR9Mode_Renderless || IsConnected()) return VFW_E_WRONG_STATE;
  presenter_.Release();
  allocator_.Release();
  if (!allocator) return S_OK;
  CComPtr<IVMRImagePresenter9> presenter;
  // An allocator without a presenter face is refused, and the renderer is left with no allocator
  // at all.
  if (FAILED(allocator->QueryInterface(IID_IVMRImagePresenter9, reinterpret_cast<void**>(&presenter))) || !presenter)
    return E_NOINTERFACE;
  allocator_ = allocator;
  presenter_ = presenter;
  userId_ = dwUserID;
  return S_OK;
}

HRESULT VideoRenderer::SetD3DDevice(IDirect3DDevice9* device, HMONITOR) {
  if (!device) return E_POINTER;
  std::lock_guard lock(deviceMutex_);
  device_ = device;
  return S_OK;
}

HRESULT VideoRenderer::ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR) {
  if (!device) return E_POINTER;
  {
    std::lock_guard lock(deviceMutex_);
    device_ = device;
  }
  // The flag is set after the device is stored, so the streaming thread that picks it up finds the
  // new device when InitializeDevice calls back into AllocateSurfaceHelper.
  reallocate_ = true;
  return S_OK;
}

HRESULT VideoRenderer::AllocateSurfaceHelper(VMR9AllocationInfo* info, DWORD* count, IDirect3DSurface9** surfaces) {
  if (!info || !count || !surfaces) return E_POINTER;
  if (*count == 0 || info->dwWidth == 0 || info->dwHeight == 0) return E_INVALIDARG;
  CComPtr<IDirect3DDevice9> device;
  {
    std::lock_guard lock(deviceMutex_);
    // Copied under the lock so a concurrent ChangeD3DDevice cannot drop the device while surfaces
    // are being created on it.
    device = device_;
  }
  if (!device) return VFW_E_WRONG_STATE;
  // Cleared first so the cleanup below can tell created surfaces from empty slots.
  std::fill(surfaces, surfaces + *count, nullptr);
  for (DWORD i = 0; i < *count; ++i) {
    HRESULT hr;
    if (info->dwFlags & VMR9AllocFlag_TextureSurface) {
      CComPtr<IDirect3DTexture9> texture;
      hr = device->CreateTexture(info->dwWidth, info->dwHeight, 1, D3DUSAGE_DYNAMIC, info->Format, info->Pool,
                                 &texture, nullptr);
      if (SUCCEEDED(hr)) hr = texture->GetSurfaceLevel(0, &surfaces[i]);
    } else {
      hr = device->CreateOffscreenPlainSurface(info->dwWidth, info->dwHeight, info->Format, info->Pool, &surfaces[i],
                                               nullptr);
    }
    if (FAILED(hr)) {
      // On any failure the surfaces made so far, including one at i, are released and every slot
      // left null, so the caller never gets a partial set.
      for (DWORD j = 0; j <= i; ++j) {
        if (surfaces[j]) surfaces[j]->Release();
        surfaces[j] = nullptr;
      }
      return hr;
    }
  }
  return S_OK;
}

HRESULT VideoRenderer::InitializeFor(D3DFORMAT format) {
  const bool yuv = format == D3DFMT_YV12 || format == D3DFMT_NV12;
  VMR9AllocationInfo info{};
  info.dwFlags = VMR9AllocFlag_OffscreenSurface;
  // Planar 4:2:0 surfaces have even sizes; the picture sits in their top-left corner.
  info.dwWidth = static_cast<DWORD>(yuv ? (format_.width + 1) & ~1 : format_.width);
  // As with the width above, an odd 1079 becomes 1080 by (1079 + 1) & ~1 and an even 1080 stays
  // 1080; szNativeSize keeps the true sizes.
  info.dwHeight = static_cast<DWORD>(yuv ? (format_.height + 1) & ~1 : format_.height);
  info.Format = format;
  info.Pool = D3DPOOL_DEFAULT;
  info.MinBuffers = kBuffers;
  info.szAspectRatio = format_.aspect;
  info.szNativeSize = {format_.width, format_.height};
  // Goes in as the number asked for and comes back as the number made; zero counts as failure,
  // since Present takes the index modulo buffers_.
  DWORD count = kBuffers;
  const HRESULT hr = allocator_->InitializeDevice(userId_, &info, &count);
  if (FAILED(hr)) return hr;
  if (count == 0) return E_FAIL;
  buffers_ = count;
  nextSurface_ = 0;
  writer_.SetFormat(format);
  writer_.SetOrientation(format_.orientation);
  return S_OK;
}

HRESULT VideoRenderer::Negotiate() {
  HRESULT hr = InitializeFor(YuvFormatFor(format_.pixelFormat));
  // When the allocator or device refuses the planar format, X8R8G8B8 is tried, and the writer is
  // set to whichever format succeeded.
  if (FAILED(hr)) hr = InitializeFor(D3DFMT_X8R8G8B8);
  return hr;
}

HRESULT VideoRenderer::Connect(const VideoFormat& format, FrameQueue* frames, MediaClock* clock,
                               RendererEvents* events) {
  if (IsConnected()) return VFW_E_WRONG_STATE;
  if (mode_ != VMR9Mode_Renderless || !allocator_) return VFW_E_CANNOT_RENDER;
  format_ = format;
  // The format is stored before Negotiate because InitializeFor reads it; a device change seen
  // before this is covered by this negotiation, hence the flag is cleared.
  const HRESULT hr = Negotiate();
  if (FAILED(hr)) return hr;
  reallocate_ = false;
  frames_ = frames;
  clock_ = clock;
  events_ = events;
  return S_OK;
}

void VideoRenderer::Disconnect() {
  StopStreaming();
  StopPresenting();
  if (!IsConnected()) return;
  // TerminateDevice releases the negotiated surfaces; clearing frames_ is what makes IsConnected
  // false.
  allocator_->TerminateDevice(userId_);
  frames_ = nullptr;
  clock_ = nullptr;
  events_ = nullptr;
}

void VideoRenderer::StartPresenting() {
  if (presenting_ || !presenter_) return;
  presenter_->StartPresenting(userId_);
  presenting_ = true;
}

void VideoRenderer::StopPresenting() {
  if (!presenting_) return;
  presenter_->StopPresenting(userId_);
  presenting_ = false;
}

void VideoRenderer::StartStreaming() {
  if (!IsConnected() || thread_.joinable()) return;
  {
    std::lock_guard lock(waitMutex_);
    // Reset under the same mutex WaitUntilDue reads it with, so a new thread does not see the
    // previous stop.
    quit_ = false;
  }
  thread_ = std::thread([this] { StreamLoop(); });
}

void VideoRenderer::StopStreaming() {
  {
    std::lock_guard lock(waitMutex_);
    quit_ = true;
  }
  // Setting quit_ under the mutex before notifying means a WaitUntilDue between its check and its
  // wait cannot miss it; a thread blocked in Pop is not woken by this, which is why the queue must
  // be closed first.
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Lets WaitUntilDue recheck the clock at once after a start or pause instead of sleeping out its
// interval.
void VideoRenderer::Wake() { wake_.notify_all(); }

bool VideoRenderer::WaitUntilDue(REFERENCE_TIME start) {
  std::unique_lock lock(waitMutex_);
  for (;;) {
    if (quit_) return false;
    if (media_testing::FreeRunning()) return true;
    if (clock_->IsRunning()) {
      const REFERENCE_TIME wait = start - clock_->Now();
      if (wait <= 0) return true;
      // REFERENCE_TIME counts 100 ns units, so wait / 10 is the whole remaining time in
      // microseconds, capped at 10 ms: 25 ms left (250000) sleeps 10 ms, 3 ms left (30000) sleeps
      // 3 ms.
      wake_.wait_for(lock, std::chrono::microseconds(std::min<REFERENCE_TIME>(wait / 10, 10000)));
    } else {
      wake_.wait_for(lock, std::chrono::milliseconds(50));
    }
  }
}

void VideoRenderer::Present(const VideoFrame& picture) {
  CComPtr<IDirect3DSurface9> surface;
  // When the allocator gives no surface the picture is skipped and the index does not move.
  if (FAILED(allocator_->GetSurface(userId_, nextSurface_, 0, &surface)) || !surface) return;
  nextSurface_ = (nextSurface_ + 1) % buffers_;
  std::uint64_t convertNs = 0, uploadNs = 0;
  if (FAILED(writer_.Write(picture.frame.get(), surface, &convertNs, &uploadNs))) return;
  VMR9PresentationInfo info{};
  info.lpSurf = surface;
  info.rtStart = picture.start;
  info.rtEnd = picture.end;
  info.szAspectRatio = format_.aspect;
  // The source rectangle is the size after orientation is applied, so for a turned picture width
  // and height may trade places.
  const SIZE upright = format_.orientation.Upright(picture.frame->width, picture.frame->height);
  info.rcSrc = {0, 0, upright.cx, upright.cy};
  info.rcDst = info.rcSrc;
  const auto t0 = std::chrono::steady_clock::now();
  presenter_->PresentImage(userId_, &info);  // a failed frame is not shown; the next one tries again
  const auto presentNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
  media_testing::AddPresented(convertNs, uploadNs, presentNs);
}

// Streaming thread: owns the consumer side of the frame queue, the writer and the surface
// index; calls GetSurface, PresentImage and, after a device change, InitializeDevice.
void VideoRenderer::StreamLoop() {
  bool first = true;
  int drops = 0;
  for (;;) {
    // exchange clears the flag as it reads it, so a device change during the renegotiation sets it
    // again and is handled on the next pass.
    if (reallocate_.exchange(false)) {
      allocator_->TerminateDevice(userId_);
      if (FAILED(Negotiate())) {
        events_->OnVideoEnded();  // no surfaces on the new device: the stream cannot go on
        return;
      }
    }
    std::optional<VideoFramePtr> item = frames_->Pop();
    if (!item) return;  // closed: the graph is stopping
    if (!*item) {
      events_->OnVideoEnded();
      return;
    }
    const VideoFrame& picture = **item;
    // The first picture is neither waited for nor dropped, so OnFirstFrame comes as soon as one is
    // decoded.
    if (!first) {
      if (!WaitUntilDue(picture.start)) return;
      const bool late = !media_testing::FreeRunning() && clock_->Now() > picture.end;
      // Example: a picture ending at 400000 with the clock at 450000 is late; it is dropped only
      // if another picture is queued and fewer than 8 were dropped just before, so the ninth late
      // one in a row is shown.
      if (late && drops < kMaxDropsInRow && frames_->HasItem()) {
        ++drops;
        media_testing::AddDropped();
        continue;
      }
    }
    drops = 0;
    Present(picture);
    if (first) {
      first = false;
      events_->OnFirstFrame();
    }
  }
}
