// Start-up and shut-down: InitInstance and ExitInstance of the application object.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>

#include "afxdlgs.h"
#include "app/AppPaths.h"
#include "app/OrvaneMovieScreenSaverApp.h"
#include "dialog/OrvaneMovieScreenSaverDlg.h"
#include "dshow.h"
#include "profileapi.h"
#include "starttrace.h"
#include "windows/MonitorCover.h"
#include "windows/WndDraw.h"
#include "windows/WndSaver.h"

namespace {
// The saver's windows on the other monitors, with what follows the monitors' changes.
std::unique_ptr<CMonitorCover> g_pMonitorCover;

// The INI path as the profile file name.
bool SetProfileName(const wchar_t*& profileName) {
  std::free(const_cast<wchar_t*>(profileName));
  profileName = wcsdup(GetIniFilePath());
  if (!profileName) AfxMessageBox(L"メモリ不足エラー", MB_OK);
  return profileName != nullptr;
}

// A drawing window filling the client area of a host's window; null when the host is no
// window or the window cannot be made (nothing would ever end the message loop).
CWndDraw* CreateInHostWindow(HWND hHost) {
  if (!hHost || !::IsWindow(hHost)) return nullptr;
  CWnd* pHost = CWnd::FromHandle(hHost);
  CRect rc;
  pHost->GetClientRect(&rc);
  auto* pWnd = new CWndDraw(1);
  if (!pWnd->Create(0, WS_CHILD | WS_VISIBLE, rc, pHost)) {
    delete pWnd;
    return nullptr;
  }
  return pWnd;
}
}  // namespace

BOOL COrvaneMovieScreenSaverApp::InitInstance() {
  CWinApp::InitInstance();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  // Can a Video Mixing Renderer 9 be made here?
  IBaseFilter* pVmr = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                 IID_IBaseFilter, reinterpret_cast<void**>(&pVmr)))) {
    pVmr->Release();
    m_bVmr9Available = true;
  } else {
    m_bVmr9Available = false;
  }

  // The Japanese locale where the system has it; the movie list and plug-in names are
  // converted from CP932 through iconv whatever the locale.
  if (!std::setlocale(LC_ALL, "ja_JP.UTF-8")) std::setlocale(LC_ALL, "C.UTF-8");

  // The INI file beside the program, or in the user's configuration folder when the
  // program's folder cannot be written.
  DecideSettingsFolder();
  if (!SetProfileName(m_pszProfileName)) return FALSE;

  LoadPlugins();
  TraceStage("plug-ins loaded");
  SerializeSettings(FALSE);
  TraceStage("settings loaded");

  CommandLineArgs args;
  SplitCommandLine(args);
  HWND hWnd = DecideHostedMode(args);
  if (!m_bHosted) hWnd = DecideRunMode(args);
  // The modes that store settings make the user's folder for them (if they live there) now;
  // the others leave no file behind.
  if (m_nRunMode == MODE_SETTINGS || m_nRunMode == MODE_SAVER) {
    PrepareSettingsFolder();
    if (!SetProfileName(m_pszProfileName)) return FALSE;
  }

  switch (m_nRunMode) {
    case MODE_SETTINGS: {
      // What the dialog stores at its end, the preview's resume point (as its window goes)
      // and on OK the settings, is one change of the INI file: one wait for its lock.
      ProfileBatch batch(m_pszProfileName);
      COrvaneMovieScreenSaverDlg dlg(CWnd::FromHandle(hWnd));
      m_pMainWnd = &dlg;
      BOOL bStored = TRUE;
      if (dlg.DoModal() == IDOK) bStored = SerializeSettings(TRUE);
      m_pMainWnd = nullptr;
      // Each file that could not be written is as it was; the exit status says so too.
      if (!batch.Commit()) {
        std::fprintf(stderr, "OrvaneMovieScreenSaver: could not write %ls\n", m_pszProfileName);
        m_nQuitCode = 1;
      }
      if (!bStored) {
        std::fprintf(stderr, "OrvaneMovieScreenSaver: could not write %ls\n", GetMovieListFilePath().GetString());
        m_nQuitCode = 1;
      }
      return FALSE;
    }
    case MODE_PREVIEW:
      // A host that is not a window ends the program as a switch naming no mode does.
      m_pMainWnd = CreateInHostWindow(hWnd);
      return m_pMainWnd != nullptr;
    case MODE_SAVER: {
      if (m_bHosted) {
        m_pMainWnd = CreateInHostWindow(hWnd);
        if (!m_pMainWnd) std::fprintf(stderr, "OrvaneMovieScreenSaver: no screen-saver host window to play in\n");
        return m_pMainWnd != nullptr;
      }
      auto* pWnd = new CWndSaver;
      if (!pWnd->CreateFullScreen()) {
        delete pWnd;
        return FALSE;
      }
      m_pMainWnd = pWnd;
      g_pMonitorCover = std::make_unique<CMonitorCover>(pWnd->GetSafeHwnd(), m_bBlackOtherMonitors != FALSE);
      if (!g_pMonitorCover->Create()) g_pMonitorCover.reset();
      return TRUE;
    }
    default:
      return FALSE;
  }
}

int COrvaneMovieScreenSaverApp::ExitInstance() {
  // The other monitors' movies close before the plug-ins they draw with go.
  g_pMonitorCover.reset();
  FreePlugins();
  CoUninitialize();
  return CWinApp::ExitInstance();
}
