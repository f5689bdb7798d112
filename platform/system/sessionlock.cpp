/*
 * Advisory flock locks on one file per name in the runtime folder, or /tmp when XDG_RUNTIME_DIR is
 * unset or empty. HoldSessionLock takes a lock and leaves its descriptor open, so the lock lasts
 * until the process ends; an exclusive holder also writes its process id into the file.
 * SessionLockHolder and SessionLockHeld test the lock with a non-blocking exclusive attempt on a
 * new descriptor, which they close at once. Lock names include the desktop session's display name,
 * so each session has its own files.
 */
#include "sessionlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string LockPath(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = runtime && *runtime ? runtime : "/tmp";
  return folder + "/orvane-movie-screen-saver-" + name + ".lock";
}

int OpenLockFile(const std::string& name) {
  // O_NOFOLLOW makes the open fail when the path is a symbolic link; mode 0600 applies only when
  // open creates the file.
  return open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

bool HoldSessionLock(const std::string& name, bool exclusive, std::string* holder) {
  const int fd = OpenLockFile(name);
  if (fd < 0) return false;
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (holder) {
      char buffer[32] = {};
      const ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
      // A read that fails or finds nothing gives an empty holder. One byte of the buffer stays
      // spare, so at most 31 bytes are read.
      holder->assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
      const auto end = holder->find('\n');
      if (end != std::string::npos) holder->resize(end);
    }
    close(fd);
    return false;
  }
  if (exclusive) {
    const std::string pid = std::to_string(getpid()) + "\n";
    // The file is emptied before the id goes in, so a longer id left by an earlier holder leaves
    // no tail; a failed ftruncate skips the write.
    if (ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) < 0) {
      // The lock holds without the note of its holder.
    }
  }
  // The descriptor stays open (and the lock held) until the process ends.
  return true;
}

int SessionLockHolder(const std::string& name) {
  const int fd = OpenLockFile(name);
  if (fd < 0) return 0;
  int pid = 0;
  // Only a refusal because the lock is taken leads to reading the id. A lock this probe managed to
  // take is given back before closing.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    char buffer[32] = {};
    if (pread(fd, buffer, sizeof buffer - 1, 0) > 0) pid = std::atoi(buffer);
  } else {
    flock(fd, LOCK_UN);
  }
  close(fd);
  // atoi gives 0 for text without leading digits, and a negative result is also reported as 0.
  return pid > 0 ? pid : 0;
}

namespace {
std::string SessionKey() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x11 = std::getenv("DISPLAY");
  // The Wayland display wins when it is set and non-empty, else the X display. Example: DISPLAY
  // ":0" gives "x11-:0", and an unset DISPLAY gives just "x11-".
  std::string key = wayland && *wayland ? std::string("wayland-") + wayland : std::string("x11-") + (x11 ? x11 : "");
  for (char& c : key) {
    // A display named by a path would otherwise add folders to the lock file's path.
    if (c == '/') c = '_';
  }
  return key;
}
}  // namespace

std::string SaverLockName() { return "saver-" + SessionKey(); }
std::string WatcherLockName() { return "watch-" + SessionKey(); }

bool SessionLockHeld(const std::string& name) {
  const int fd = OpenLockFile(name);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}
