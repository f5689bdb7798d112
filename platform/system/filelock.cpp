#include "filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

constexpr auto kLongestWait = std::chrono::seconds(5);
constexpr auto kRetryAfter = std::chrono::milliseconds(2);

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::string HiddenBeside(const std::string& path, const std::string& suffix) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, name) + "." + path.substr(name) + "." + suffix;
}

FileLock::FileLock(const std::string& path) : lockPath_(HiddenBeside(path, "lock")) {
  const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
  for (;;) {
    const int fd = open(lockPath_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat held;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The holder before may have removed the file meanwhile; the lock counts only on the
      // file the name holds now.
      struct stat named;
      if (lstat(lockPath_.c_str(), &named) == 0 && SameFile(held, named)) {
        fd_ = fd;
        return;
      }
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
      close(fd);
      return;
    }
    close(fd);
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(kRetryAfter);
  }
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  // Removed while still held, so that no one locks the old file after it has gone.
  unlink(lockPath_.c_str());
  close(fd_);
}
