// An exclusive advisory lock between processes over one read-change-replace of a file. It is
// held on a lock file beside the file (".<name>.lock"), which goes again when the lock is let
// go. A holder that keeps it longer than a few seconds (stopped, hung) is not waited for
// further: the caller then goes on without it, as it does where no lock file can be made.
#pragma once

#include <string>

// A hidden file of ours beside path: ".<name>.<suffix>" in the same folder.
std::string HiddenBeside(const std::string& path, const std::string& suffix);

class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  std::string lockPath_;
  int fd_ = -1;
};
