// Files and folders: attributes, the long form of a path, and folder searches.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "atlstr.h"
#include "filelock.h"
#include "wintypes.h"

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// FILE_ATTRIBUTE_DIRECTORY for a folder, else FILE_ATTRIBUTE_NORMAL (with READONLY when the
// file cannot be written, HIDDEN for a dot name); INVALID_FILE_ATTRIBUTES when it is absent.
DWORD GetFileAttributesW(LPCWSTR fileName);

// The long form of an existing path: absolute, with every link, "." and ".." resolved.
// Returns the length copied, or the size needed (with the terminating zero) when the buffer
// is too small; 0 when the path does not exist.
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size);
// The same as a whole string; empty when the path does not exist.
CString GetLongPathName(LPCWSTR shortPath);

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  ULONGLONG nFileSize;
  WCHAR cFileName[MAX_PATH];
};

// Searches a folder for names matching the pattern's last part ("folder/*.so"; '*' and '?'
// as wildcards). Entries come in name order; "." and ".." are never reported. Returns
// INVALID_HANDLE_VALUE when nothing matches.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* findData);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* findData);
BOOL FindClose(HANDLE find);

// Opens an existing regular file for reading, without ever waiting in open() (a FIFO, a device
// or a folder is never read: -1 with errno ENOENT, as for an absent file). The descriptor is
// closed on exec.
int OpenRegularFile(const std::string& path);
// The whole of a regular file, empty when it is absent or not a regular file; false when it
// exists but cannot be read.
bool ReadRegularFile(const std::string& path, std::string& bytes);

// One read-change-replace of a file, exclusive between processes while it lives (FileLock).
// A symbolic link is followed to the file it names, which is the one read and replaced, so
// the link stays. Replace writes a temporary file in that file's folder and renames it over
// the file, so the file changes whole or not at all; a new file gets the permissions the
// umask allows, an existing one keeps its own. Temporary files of earlier replaces that
// were never renamed (the writer was killed) and are older than a few minutes go then.
class FileUpdate {
 public:
  explicit FileUpdate(LPCWSTR fileName);
  // The file's bytes, empty when it is absent or not a regular file; false when it exists but
  // cannot be read.
  bool Read(std::string& bytes) const;
  // False, with the file as it was, when it cannot be replaced (nor something that is not a
  // regular file, nor a link chain that never ends).
  bool Replace(const void* data, std::size_t size) const;

 private:
  std::string file_;  // the file named once links are followed; empty for a loop of links
  bool replaceable_ = false;  // a regular file or none (then the lock is taken)
  std::optional<FileLock> lock_;
};

// Replaces the file's contents whole, as FileUpdate does.
BOOL WriteWholeFileW(LPCWSTR fileName, const void* data, std::size_t size);
