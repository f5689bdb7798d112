/*
 * Opens a file by wide name and mode. Read-only modes go through OpenRegularFile and fdopen, so
 * only regular files open; any other mode goes straight to fopen.
 */
#include "wstdio.h"

#include <unistd.h>

#include <string>

#include "fileapi.h"
#include "utf8text.h"

std::FILE* _wfopen(const wchar_t* fileName, const wchar_t* mode) {
  if (!fileName || !mode) return nullptr;
  const std::string path = WideToUtf8(fileName);
  const std::string how = WideToUtf8(mode);
  if (how.empty() || how[0] != 'r' || how.find('+') != std::string::npos) return std::fopen(path.c_str(), how.c_str());
  const int fd = OpenRegularFile(path);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, how.c_str());
  if (!file) close(fd);
  return file;
}
