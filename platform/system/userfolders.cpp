/*
 * Finds the user's configuration folder from the environment or the user database, and makes the
 * few file changes on it with POSIX calls. Wide names become UTF-8 paths. Folders are made one
 * level at a time. A file is copied under a temporary name beside the target, then hard-linked
 * into place, so the target never appears half written.
 */
#include "userfolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "utf8text.h"

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0]) return home;
  const passwd* entry = getpwuid(getuid());
  // A missing entry or home folder gives empty text, which GetUserConfigFolder reports as no
  // folder.
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, static_cast<size_t>(size));
    // An interrupted write is tried again. A write of zero bytes counts as failure, so the loop
    // cannot spin forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

bool CopyBytes(int in, int out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(out, buffer, n)) return false;
  }
}

}  // namespace

CString GetUserConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  // A relative XDG_CONFIG_HOME is ignored, and so is an empty one.
  if (config && config[0] == '/') {
    folder = config;
  } else {
    folder = HomeFolder();
    if (folder.empty()) return CString();
    folder += "/.config";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return CString(Utf8ToWide(folder));
}

bool IsFolderWritable(LPCWSTR folder) {
  if (!folder || !folder[0]) return false;
  return access(WideToUtf8(folder).c_str(), W_OK | X_OK) == 0;
}

bool CreateFolderTree(LPCWSTR folder) {
  if (!folder || !folder[0]) return false;
  const std::string path = WideToUtf8(folder);
  // Makes each prefix up to a '/' after the first character, in turn: for "/a/b" it tries "/a",
  // then "/a/b". EEXIST is accepted at every level, so the final IsFolder check is what tells a
  // file in the way from a folder.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return IsFolder(path);
}

bool CopyFileIfAbsent(LPCWSTR from, LPCWSTR to) {
  if (!from || !to) return false;
  const std::string source = WideToUtf8(from);
  const std::string target = WideToUtf8(to);
  struct stat st;
  // lstat also sees a symbolic link whose target is missing, and that counts as existing.
  if (lstat(target.c_str(), &st) == 0) return false;
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::string temporary = target + ".XXXXXX";
  const int out = mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) {
    close(in);
    return false;
  }
  // fsync runs before the link, so the data is on disk before the name appears.
  bool copied = CopyBytes(in, out) && fsync(out) == 0;
  close(in);
  copied = close(out) == 0 && copied;
  // link fails with EEXIST when the target appeared meanwhile. The temporary name is removed
  // whether or not the link succeeds.
  copied = copied && link(temporary.c_str(), target.c_str()) == 0;
  unlink(temporary.c_str());
  return copied;
}
