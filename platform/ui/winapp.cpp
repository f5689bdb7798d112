/*
 * Keeps the application object the process runs and drives it. The constructor records itself as
 * the current app. AfxWinMain installs end-signal handling and Qt's catalogue, then calls
 * InitInstance. On success it calls Run, which runs Qt's loop and then ExitInstance; on failure it
 * destroys the main window and calls ExitInstance directly. Deferred widget deletions are flushed
 * so widgets of destroyed windows go before the process returns. The profile methods hand the
 * stored profile file name to the private-profile functions.
 */
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "QtWindowHost.h"
#include "afxwin.h"
#include "endsignals.h"
#include "profileapi.h"
#include "uitext.h"

namespace {
// Set by the latest constructed app and cleared only by that object's destructor, so AfxGetApp
// gives null before any app exists or after it is gone.
CWinApp* g_currentApp = nullptr;
}

CWinApp::CWinApp() { g_currentApp = this; }

CWinApp::~CWinApp() {
  // Released with free, so the profile name must come from the malloc family or be null.
  std::free(const_cast<wchar_t*>(m_pszProfileName));
  if (g_currentApp == this) g_currentApp = nullptr;
}

CWinApp* AfxGetApp() { return g_currentApp; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return m_nQuitCode; }

namespace {
// Widgets of destroyed windows are deleted from the loop; once it has ended, now.
void DeleteDestroyedWidgets() {
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
}  // namespace

int CWinApp::Run() {
  if (QCoreApplication::instance()) QCoreApplication::exec();
  DeleteDestroyedWidgets();
  return ExitInstance();
}

int AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  int code = 0;
  uihost::CatchEndSignals();
  LoadQtCatalogue();
  // Ended before anything was started: nothing to store, nothing to make.
  if (EndSignalReceived()) return 0;
  if (app->InitInstance()) {
    code = app->Run();
  } else {
    // InitInstance failed: a main window it may have made is destroyed, so its WM_DESTROY and
    // WM_NCDESTROY run before ExitInstance.
    if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    DeleteDestroyedWidgets();
    code = app->ExitInstance();
  }
  DeleteDestroyedWidgets();
  return code;
}

UINT CWinApp::GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue) {
  return GetPrivateProfileIntW(section, entry, defaultValue, m_pszProfileName);
}

CString CWinApp::GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue) {
  return ReadPrivateProfileString(section, entry, defaultValue, m_pszProfileName);
}

BOOL CWinApp::WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value) {
  // Sixteen wide characters hold any 32-bit int: -2147483648 is 11 characters plus the terminator.
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", value);
  return WritePrivateProfileStringW(section, entry, text, m_pszProfileName);
}

BOOL CWinApp::WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value) {
  return WritePrivateProfileStringW(section, entry, value, m_pszProfileName);
}
