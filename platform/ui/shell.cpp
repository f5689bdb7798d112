// Dropped files and the help viewer.
#include <QGuiApplication>
#include <X11/Xlib.h>
#include <qguiapplication_platform.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "htmlhelp.h"
#include "shellapi.h"
#include "uitext.h"

namespace {
// What an HDROP points to: made by AfxCreateDropHandle and freed by DragFinish.
struct DropFiles {
  std::vector<std::wstring> paths;
};
}  // namespace

// Null paths become empty strings. The handle owns a heap copy of the paths until DragFinish.
HDROP AfxCreateDropHandle(const wchar_t* const* paths, UINT count) {
  auto* drop = new DropFiles;
  for (UINT i = 0; i < count; ++i) drop->paths.emplace_back(paths[i] ? paths[i] : L"");
  return reinterpret_cast<HDROP>(drop);
}

UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch) {
  const auto* drop = reinterpret_cast<const DropFiles*>(hDrop);
  if (!drop) return 0;
  // 0xFFFFFFFF asks for the number of paths.
  if (iFile == 0xFFFFFFFFu) return static_cast<UINT>(drop->paths.size());
  if (iFile >= drop->paths.size()) return 0;
  const std::wstring& path = drop->paths[iFile];
  // A null buffer asks for the path's full length, the NUL not counted.
  if (!lpszFile) return static_cast<UINT>(path.size());
  if (cch == 0) return 0;
  // The copy is cut to leave room for the NUL: a 10-character path with cch 5 copies 4 characters
  // and returns 4.
  const std::size_t n = std::min<std::size_t>(path.size(), cch - 1);
  std::memcpy(lpszFile, path.data(), n * sizeof(wchar_t));
  lpszFile[n] = L'\0';
  return static_cast<UINT>(n);
}

void DragFinish(HDROP hDrop) { delete reinterpret_cast<DropFiles*>(hDrop); }

HWND GetDesktopWindow() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  // The root window of Qt's X11 connection, or null without one.
  return display ? HwndFromId(DefaultRootWindow(display)) : nullptr;
}

HWND HtmlHelpW(HWND, LPCWSTR pszFile, UINT uCommand, std::uintptr_t) {
  // The caller window and dwData are not used, and any other command does nothing.
  if (!pszFile || (uCommand != HH_DISPLAY_TOC && uCommand != HH_DISPLAY_TOPIC)) return nullptr;
  // The desktop's viewer for the help file's type; where none is registered, the same pages as
  // HTML (<name>-help/index.html beside the file) in the browser. Started in a session of its
  // own and not waited for.
  // The help in the user's language is <name>.<language>.chm beside the file, where there is one.
  std::string file = QString::fromWCharArray(pszFile).toStdString();
  std::string stem = file;
  std::string extension;
  const std::size_t dot = stem.rfind('.');
  // Only a dot after the last '/' starts an extension: "/h/Help.chm" gives the stem "/h/Help" and
  // ".chm", while "/h.d/Help" has none.
  if (dot != std::string::npos && (stem.rfind('/') == std::string::npos || dot > stem.rfind('/'))) {
    extension = stem.substr(dot);
    stem.resize(dot);
  }
  if (UiLanguage() != "ja") {
    const std::string translated = stem + "." + UiLanguage();
    // For German, "/h/Help.de.chm" is used where it exists, and its pages become
    // "/h/Help.de-help/index.html".
    if (access((translated + extension).c_str(), F_OK) == 0) {
      stem = translated;
      file = translated + extension;
    }
  }
  std::string pages = stem + "-help/index.html";
  char shell[] = "sh";
  char dashC[] = "-c";
  // Opens the file when the pages are missing or the file's type has a default application, and
  // opens the pages otherwise.
  char script[] =
      "type=$(xdg-mime query filetype \"$1\" 2>/dev/null)\n"
      "if [ ! -f \"$2\" ] || [ -n \"$(xdg-mime query default \"$type\" 2>/dev/null)\" ]; then exec xdg-open \"$1\"; fi\n"
      "exec xdg-open \"$2\"\n";
  // The second "sh" is $0, so the file is $1 and the pages are $2.
  char* argv[] = {shell, dashC, script, shell, file.data(), pages.data(), nullptr};
  // The child starts a new session, forks the launcher and exits at once. The launcher, left
  // without a parent here, is never waited for, and a failed exec ends it with 127.
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    if (fork() == 0) {
      execvp(argv[0], argv);
      _exit(127);
    }
    _exit(0);
  }
  if (child > 0) {
    int status = 0;
    // Only the short-lived first child is reaped, and the wait is retried when a signal interrupts
    // it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return nullptr;
}
