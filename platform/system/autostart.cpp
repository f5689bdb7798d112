#include "autostart.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fileapi.h"
#include "libloaderapi.h"
#include "sessionlock.h"
#include "userfolders.h"
#include "utf8text.h"

namespace {

// One argument of an Exec line, quoted when it needs to be, and then escaped as a desktop
// entry's string value.
std::string ExecArgument(const std::string& argument) {
  bool quote = argument.empty();
  for (const char c : argument) {
    if (std::string_view(" \t\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) quote = true;
  }
  std::string text;
  if (quote) text += '"';
  for (const char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) text += '\\';
    text += c;
    if (c == '%') text += '%';
  }
  if (quote) text += '"';
  // The string escape of the file format comes on top of the Exec line's quoting.
  std::string escaped;
  for (const char c : text) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

CString GetAutostartEntryPath() {
  const CString config = GetUserConfigFolder();
  if (config.IsEmpty()) return CString();
  return config + L"/autostart/orvane-movie-screen-saver-watch.desktop";
}

std::string MakeAutostartEntry(const std::wstring& programPath) {
  const std::string path = WideToUtf8(programPath);
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::string();
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Orvane Movie Screen Saver\n"
         "Name[ja]=Orvane ムービースクリーンセーバー\n"
         "Comment=Starts the screen saver when the desktop has been idle for the time chosen in its settings\n"
         "Comment[ja]=設定した時間だけ操作がないとスクリーンセーバーを開始します\n"
         "Exec=" + ExecArgument(path) + " --watch\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool SetAutostartEntry(bool present) {
  const CString entry = GetAutostartEntryPath();
  if (entry.IsEmpty()) return false;
  if (!present) {
    return std::remove(WideToUtf8(entry.str()).c_str()) == 0 || errno == ENOENT;
  }
  const std::string text = MakeAutostartEntry(GetModuleFilePath(nullptr).str());
  if (text.empty()) return false;
  if (!CreateFolderTree(GetUserConfigFolder() + L"/autostart")) return false;
  return WriteWholeFileW(entry, text.data(), text.size()) != FALSE;
}

extern char** environ;

bool StartWatcher() {
  const std::string program = WideToUtf8(GetModuleFilePath(nullptr).str());
  // The watcher and its saver choose their window system themselves.
  std::vector<char*> environment;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) environment.push_back(*e);
  }
  environment.push_back(nullptr);
  char argument[] = "--watch";
  char* argv[] = {const_cast<char*>(program.c_str()), argument, nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own: it outlives this process and its terminal.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv, environment.data());
  posix_spawnattr_destroy(&attributes);
  if (failed) return false;
  // Collected when it ends by whoever inherits it; a watcher that found another exits at once.
  return true;
}

void StopWatcher() {
  const int pid = SessionLockHolder(WatcherLockName());
  if (pid > 0) kill(pid, SIGTERM);
}
