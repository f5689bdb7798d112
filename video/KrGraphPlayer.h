// The filter graph of the one movie a drawing window shows.
#pragma once

#include <vector>

#include "dshow.h"
#include "unknwn.h"

struct SceneSettings;
class CKrVmrSurfaceAllocator;

class CKrGraphPlayer {
 public:
  CKrGraphPlayer() = default;
  ~CKrGraphPlayer() { Close(); }
  CKrGraphPlayer(const CKrGraphPlayer&) = delete;
  CKrGraphPlayer& operator=(const CKrGraphPlayer&) = delete;

  // Builds a stopped graph for the movie; false leaves every pointer null. An open cut short
  // because the program is closing says so in m_bOpenAborted: the movie is not at fault.
  bool Open(const wchar_t* path, HWND window, const SceneSettings* settings);
  // Stops the graph (until it reports stopped) and releases every pointer.
  void Close();
  // Other windows that show this player's frames too, from now on and in every movie it opens.
  void SetMirrorWindows(const std::vector<HWND>& windows);

  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IBaseFilter> m_pVmr;
  CComPtr<IVMRSurfaceAllocator9> m_pAllocator;
  CComPtr<IMediaControl> m_pControl;
  CComPtr<IMediaEventEx> m_pEvent;
  CComPtr<IMediaSeeking> m_pSeeking;
  CComPtr<IBasicAudio> m_pAudio;
  bool m_bOpenAborted = false;

 private:
  std::vector<HWND> m_mirrorWindows;

  bool AttachAllocator(HWND window, const SceneSettings* settings);
};

constexpr UINT WM_GRAPH_EVENT = WM_APP + 1;
