/*
 * Builds a DirectShow filter graph for one movie whose video goes through the VMR-9 renderer in
 * renderless mode, drawn by a surface allocator of its own into the given window. Open calls Close
 * first, so a player can be opened again and again; a failing step leaves every later step skipped
 * and Close undoes what was built. The mirror windows are kept in the player and handed to the
 * allocator of each movie opened. Close stops the graph before releasing the interfaces, the graph
 * last.
 */
#include "KrGraphPlayer.h"

#include "KrVmrSurfaceAllocator.h"

namespace {
// The user identifier under which the allocator-presenter is registered with the renderer.
constexpr DWORD_PTR kAllocatorUserId = 0xACDCACDC;
}  // namespace

bool CKrGraphPlayer::Open(const wchar_t* path, HWND window, const SceneSettings* settings) {
  BSTR file = SysAllocString(path);
  Close();
  m_bOpenAborted = false;
  if (file == nullptr || SysStringLen(file) == 0) {
    SysFreeString(file);
    return false;
  }

  CComPtr<IVMRFilterConfig9> pConfig;
  // Each step runs only while hr still holds success, so the first failure skips everything after
  // it and its code reaches the check below.
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph));
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&m_pVmr));
  if (SUCCEEDED(hr)) hr = m_pVmr.QueryInterface(&pConfig);
  if (SUCCEEDED(hr)) hr = pConfig->SetRenderingMode(VMR9Mode_Renderless);
  if (SUCCEEDED(hr)) hr = pConfig->SetNumberOfStreams(1);
  // The allocator is in place before the renderer joins the graph and the file is rendered.
  if (SUCCEEDED(hr) && !AttachAllocator(window, settings)) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = m_pGraph->AddFilter(m_pVmr, L"Video Mixing Renderer 9");
  if (SUCCEEDED(hr)) hr = m_pGraph->RenderFile(file, nullptr);
  // Read right after RenderFile, before the later queries overwrite hr.
  m_bOpenAborted = hr == E_ABORT;
  if (SUCCEEDED(hr)) hr = m_pGraph.QueryInterface(&m_pControl);
  if (SUCCEEDED(hr)) hr = m_pGraph.QueryInterface(&m_pEvent);
  // The graph's events are posted to the window's X id as WM_GRAPH_EVENT.
  if (SUCCEEDED(hr)) hr = m_pEvent->SetNotifyWindow(static_cast<OAHWND>(IdFromHwnd(window)), WM_GRAPH_EVENT, 0);
  if (SUCCEEDED(hr)) hr = m_pGraph.QueryInterface(&m_pSeeking);
  if (SUCCEEDED(hr)) hr = m_pGraph.QueryInterface(&m_pAudio);

  if (FAILED(hr)) {
    Close();
    pConfig.Release();
    SysFreeString(file);
    return false;
  }
  pConfig.Release();
  SysFreeString(file);
  return true;
}

bool CKrGraphPlayer::AttachAllocator(HWND window, const SceneSettings* settings) {
  CComPtr<IVMRSurfaceAllocatorNotify9> pNotify;
  if (FAILED(m_pVmr.QueryInterface(&pNotify))) return false;

  bool ok = false;
  auto* pAllocator = new CKrVmrSurfaceAllocator(window, ok, settings);
  // Attach takes over the reference the constructor starts with, without adding one, so releasing
  // m_pAllocator in Close deletes the object even when it failed to build.
  m_pAllocator.Attach(pAllocator);  // the player's reference, whether or not ok is set
  if (pAllocator == nullptr || !ok) return false;  // Close destroys the half-built object

  if (FAILED(pNotify->AdviseSurfaceAllocator(kAllocatorUserId, m_pAllocator))) return false;
  if (FAILED(m_pAllocator->AdviseNotify(pNotify))) return false;
  // Mirrors given before this Open carry over to the new allocator.
  pAllocator->SetMirrorWindows(m_mirrorWindows);
  return true;
}

void CKrGraphPlayer::SetMirrorWindows(const std::vector<HWND>& windows) {
  m_mirrorWindows = windows;
  if (m_pAllocator) static_cast<CKrVmrSurfaceAllocator*>(m_pAllocator.p())->SetMirrorWindows(windows);
}

void CKrGraphPlayer::Close() {
  // Stop is repeated until GetState reports stopped.
  if (m_pControl) {
    OAFilterState state = State_Running;
    do {
      m_pControl->Stop();
      m_pControl->GetState(0, &state);
    } while (state != State_Stopped);
  }
  m_pAudio.Release();
  m_pSeeking.Release();
  m_pEvent.Release();
  m_pControl.Release();
  m_pAllocator.Release();
  m_pVmr.Release();
  m_pGraph.Release();
}
