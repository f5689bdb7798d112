#include "processenv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <string>

#include "utf8text.h"

namespace {
std::mutex g_lock;
std::wstring g_commandLine;

bool NeedsQuotes(const std::wstring& token) {
  if (token.empty()) return true;
  for (wchar_t c : token) {
    if (std::iswspace(static_cast<wint_t>(c))) return true;
  }
  return false;
}
}  // namespace

LPCWSTR GetCommandLineW() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_commandLine.c_str();
}

void SetCommandLineFromArgs(int argc, char** argv) {
  std::wstring line;
  for (int i = 0; i < argc; ++i) {
    std::wstring token = Utf8ToWide(argv[i] ? argv[i] : "");
    if (i > 0) line += L' ';
    if (NeedsQuotes(token)) {
      line += L'"';
      line += token;
      line += L'"';
    } else {
      line += token;
    }
  }
  std::lock_guard<std::mutex> lock(g_lock);
  g_commandLine = std::move(line);
}

void SetCommandLineForTesting(LPCWSTR commandLine) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_commandLine = commandLine ? commandLine : L"";
}

void ProvideRuntimeDirectory(const char* base) {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  if (set && *set) return;
  const uid_t uid = geteuid();
  const std::string dir = std::string(base) + "/runtime-" + std::to_string(uid);
  mkdir(dir.c_str(), 0700);
  // Opened without following a link, so the checks and the mode apply to the folder itself.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  const bool ours = fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == uid && fchmod(fd, 0700) == 0;
  if (fd >= 0) close(fd);
  if (ours) {
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return;
  }
  std::string fresh = dir + "-XXXXXX";
  if (mkdtemp(fresh.data())) setenv("XDG_RUNTIME_DIR", fresh.c_str(), 1);
}

void KeepSessionBusOffWithoutSession() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
