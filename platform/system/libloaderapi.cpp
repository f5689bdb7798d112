/*
 * Maps the module-path and library calls onto the dynamic loader: dlinfo names a loaded library's
 * file, dlopen, dlsym and dlclose load, resolve and free, and /proc/self/exe gives the running
 * program's path. GetModuleFileNameW fills a caller's buffer from GetModuleFilePath. A test
 * override, guarded by one mutex, replaces the program's path but never a library's own file name.
 */
#include "libloaderapi.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "fileapi.h"
#include "utf8text.h"

namespace {
std::mutex g_lock;
std::optional<std::wstring> g_testModulePath;

// readlink writes no terminating zero and silently cuts a long target, so a result that fills the
// whole buffer may be cut: the buffer doubles (256, 512, …) until the length read is smaller.
// Empty on failure.
std::wstring ReadProgramPath() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return Utf8ToWide(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}
}  // namespace

CString GetModuleFilePath(HMODULE module) {
  if (module) {
    // A loaded library names its own file; the program's handle has an empty name.
    link_map* map = nullptr;
    // A handle the loader does not know gives an empty path rather than the program's.
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) return CString();
    if (map->l_name && map->l_name[0]) return CString(Utf8ToWide(map->l_name));
  }
  {
    std::lock_guard<std::mutex> lock(g_lock);
    // Reached for a null handle and for the program's own handle; the test path wins over the real
    // one.
    if (g_testModulePath) return CString(*g_testModulePath);
  }
  return CString(ReadProgramPath());
}

void SetModuleFileNameForTesting(LPCWSTR path) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (path) {
    g_testModulePath = std::wstring(path);
  } else {
    g_testModulePath.reset();
  }
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (!fileName || size == 0) return 0;
  const CString path = GetModuleFilePath(module);
  if (path.IsEmpty()) {
    fileName[0] = L'\0';
    return 0;
  }
  const auto length = static_cast<DWORD>(path.GetLength());
  // Example: a 10-character path with size 8 copies 7 characters and returns 8, so a return equal
  // to size means the path was cut; with size 11 it copies all 10 and returns 10.
  const DWORD copied = length < size ? length : size - 1;
  std::wmemcpy(fileName, path.GetString(), copied);
  fileName[copied] = L'\0';
  return length < size ? length : size;
}

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (!fileName) return nullptr;
  const std::string path = WideToUtf8(fileName);
  // A named file must be a regular one: dlopen would wait forever in open() on a FIFO.
  if (path.find('/') != std::string::npos) {
    const int fd = OpenRegularFile(path);
    if (fd < 0) return nullptr;
    close(fd);
  }
  // A bare name without '/' is not checked here; dlopen looks it up on its own search path.
  return static_cast<HMODULE>(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!module || !procName) return nullptr;
  void* symbol = dlsym(module, procName);
  FARPROC proc;
  static_assert(sizeof(proc) == sizeof(symbol));
  // A data pointer cannot be converted to a function pointer directly, so the bits are copied; the
  // static_assert ensures both have the same size.
  std::memcpy(&proc, &symbol, sizeof(proc));
  return proc;
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) return FALSE;
  return dlclose(module) == 0 ? TRUE : FALSE;
}
