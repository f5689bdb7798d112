/*
 * Gives Win32-style file calls on top of POSIX: attributes, path resolution through realpath, a
 * folder search that reads and sorts every match up front and hands them out one by one through an
 * opaque handle, and whole-file reads and replacements. FileUpdate follows symbolic links once in
 * its constructor, so reads and replacements act on the final target, and takes a lock on it
 * there. A replacement writes a hidden temporary beside the file, syncs it and renames it over the
 * file, so the file holds either the old or the new contents. Leftover temporaries are removed
 * only while the lock is held.
 */
#include "fileapi.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include "utf8text.h"

namespace {

// An entry as a search reports it, captured when the search starts.
struct FoundEntry {
  std::string name;
  DWORD attributes;
  ULONGLONG size;
};

// One search: the matching entries, read up front, and the next one to report.
struct FindState {
  std::vector<FoundEntry> entries;
  std::size_t next = 0;
};

// Folders get only the directory flag plus hidden for a dot name; files are normal, read-only when
// this process cannot write them, and hidden for a dot name.
DWORD AttributesOf(const std::string& path, const std::string& name, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY | (!name.empty() && name[0] == '.' ? FILE_ATTRIBUTE_HIDDEN : 0);
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (access(path.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.') attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // "/a/b.ini" gives "b.ini"; a path with no slash is its own name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // The trailing slash is kept so names can be appended directly: "/a/b.ini" gives "/a/", a bare
  // "b.ini" gives an empty folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a path names once symbolic links are followed (the last part of each; folders on
// the way need not be); empty for a chain that never ends.
std::string FollowLinks(std::string path) {
  // At most 40 links are followed, so a loop of links gives an empty path instead of going on
  // forever.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // lstat gives a link's size as its target's length; one extra byte lets a target that grew be
    // noticed, and 255 is used when the size reads as zero.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0) return path;
    // A result filling the whole buffer may be cut off, so the same link is read again with a
    // fresh size, using up a hop.
    if (static_cast<std::size_t>(n) == target.size()) continue;  // grew meanwhile: read again
    target.resize(static_cast<std::size_t>(n));
    // A relative target is taken from the link's own folder: "/a/x" pointing to "b/y" gives
    // "/a/b/y".
    path = target.front() == '/' ? target : FolderOf(path) + target;
  }
  return {};
}

// A temporary file of ours for the file: ".<name>." + a marker no person would choose + six
// letters or digits. Only names with the marker are ever removed as leftovers: a file the user
// keeps beside the INI file (".<name>.backup") is theirs.
constexpr char kTemporaryMarker[] = "ov-write~";

bool IsTemporaryOf(const std::string& entry, const std::string& name) {
  const std::string prefix = HiddenBeside(name, kTemporaryMarker);
  // The entry must be exactly the prefix plus six letters or digits, the form mkostemp fills in; a
  // user's ".<name>.backup" fails here.
  if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) return false;
  return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// Removes the file's temporary files that a killed writer left. A live writer renames its
// own within moments, and one waiting for the lock has not made it yet; so, under the lock,
// one untouched for this long is a leftover.
constexpr std::time_t kStaleAfterSeconds = 10 * 60;

void RemoveStaleTemporaries(const std::string& file) {
  const std::string folder = FolderOf(file);
  const std::string name = BaseName(file);
  // An empty folder means the file's name had no slash, so the current folder is searched.
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const std::time_t now = std::time(nullptr);
  while (dirent* entry = readdir(dir)) {
    if (!IsTemporaryOf(entry->d_name, name)) continue;
    const std::string path = folder + entry->d_name;
    struct stat st;
    // lstat, so a link is never taken for its target; only regular files whose modification time
    // is more than ten minutes old are removed.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > kStaleAfterSeconds) {
      unlink(path.c_str());
    }
  }
  closedir(dir);
}

bool Report(FindState& state, WIN32_FIND_DATAW* findData) {
  // False once every entry has been reported, which also makes FindFirstFileW fail when nothing
  // matched.
  if (state.next >= state.entries.size()) return false;
  const FoundEntry& entry = state.entries[state.next++];
  findData->dwFileAttributes = entry.attributes;
  findData->nFileSize = entry.size;
  const std::wstring name = Utf8ToWide(entry.name);
  // Names longer than MAX_PATH - 1 wide characters are cut to fit, and the name is always
  // terminated.
  const std::size_t n = std::min<std::size_t>(name.size(), MAX_PATH - 1);
  std::wmemcpy(findData->cFileName, name.c_str(), n);
  findData->cFileName[n] = L'\0';
  return true;
}

}  // namespace

DWORD GetFileAttributesW(LPCWSTR fileName) {
  if (!fileName) return INVALID_FILE_ATTRIBUTES;
  const std::string path = WideToUtf8(fileName);
  struct stat st;
  // stat follows links, so a link reports its target; a missing file or a dangling link gives
  // INVALID_FILE_ATTRIBUTES.
  if (stat(path.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  return AttributesOf(path, BaseName(path), st);
}

CString GetLongPathName(LPCWSTR shortPath) {
  if (!shortPath || !shortPath[0]) return CString();
  // realpath resolves ".", ".." and links, and fails for a path that does not exist, which gives
  // an empty string.
  char* resolved = realpath(WideToUtf8(shortPath).c_str(), nullptr);
  if (!resolved) return CString();
  CString result(Utf8ToWide(resolved));
  std::free(resolved);
  return result;
}

DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size) {
  const CString path = GetLongPathName(shortPath);
  if (path.IsEmpty()) return 0;
  const auto length = static_cast<DWORD>(path.GetLength());
  // A missing or too small buffer returns the size needed with the terminator, success the length
  // without it: a 10-character path with size 10 returns 11; with size 11 it copies 11 characters
  // and returns 10.
  if (!longPath || length + 1 > size) return length + 1;
  std::wmemcpy(longPath, path.GetString(), length + 1);
  return length;
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* findData) {
  if (!pattern || !findData) return INVALID_HANDLE_VALUE;
  const std::string full = WideToUtf8(pattern);
  const std::size_t slash = full.find_last_of('/');
  // The folder is what comes before the last slash; "/x*" keeps "/" so the root is not lost, and a
  // pattern with no slash searches ".".
  const std::string folder = slash == std::string::npos ? "." : full.substr(0, slash == 0 ? 1 : slash);
  const std::string match = slash == std::string::npos ? full : full.substr(slash + 1);

  DIR* dir = opendir(folder.c_str());
  if (!dir) return INVALID_HANDLE_VALUE;
  auto* state = new FindState;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (fnmatch(match.c_str(), name.c_str(), 0) != 0) continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    // A dangling link fails stat and is then described by lstat as the link itself.
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) continue;
    state->entries.push_back({name, AttributesOf(path, name, st), static_cast<ULONGLONG>(st.st_size)});
  }
  closedir(dir);
  // Sorted by the bytes of the UTF-8 names, so every search of the same folder reports in the same
  // order.
  std::sort(state->entries.begin(), state->entries.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  if (!Report(*state, findData)) {
    delete state;
    return INVALID_HANDLE_VALUE;
  }
  // The handle is the FindState itself; FindClose deletes it.
  return static_cast<HANDLE>(state);
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* findData) {
  if (!find || find == INVALID_HANDLE_VALUE || !findData) return FALSE;
  return Report(*static_cast<FindState*>(find), findData) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE find) {
  if (!find || find == INVALID_HANDLE_VALUE) return FALSE;
  delete static_cast<FindState*>(find);
  return TRUE;
}

int OpenRegularFile(const std::string& path) {
  // O_NONBLOCK keeps open from waiting on a FIFO with no writer; the type check then turns
  // anything but a regular file into ENOENT.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = ENOENT;
    return -1;
  }
  // Reads of the file wait for the disk as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FileUpdate::FileUpdate(LPCWSTR fileName) {
  if (!fileName || !fileName[0]) return;
  file_ = FollowLinks(WideToUtf8(fileName));
  struct stat st;
  // An existing path that is not a regular file, or an endless link chain, is left not replaceable
  // and takes no lock; a missing file stays replaceable so it can be created.
  if (file_.empty() || (lstat(file_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) return;
  replaceable_ = true;
  lock_.emplace(file_);
}

bool ReadRegularFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = OpenRegularFile(path);
  // A missing file, or a missing folder on the way, reads as empty and succeeds; any other open
  // failure fails.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // Interrupted reads are retried; a read error closes and fails, the end of the file closes and
    // succeeds.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return n == 0;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

bool FileUpdate::Read(std::string& bytes) const {
  bytes.clear();
  // An empty path (no name, or an endless link chain) fails.
  if (file_.empty()) return false;
  if (!replaceable_) return true;  // a FIFO, a device, a folder: read as absent
  return ReadRegularFile(file_, bytes);
}

bool FileUpdate::Replace(const void* data, std::size_t size) const {
  // Never a file in place of a FIFO, a device or a folder.
  if (!replaceable_ || (!data && size)) return false;
  mode_t mode;
  struct stat st;
  if (lstat(file_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    // An existing file keeps its permission bits; a new one gets 0666 less the umask, which is
    // read by setting and restoring it: umask 022 gives 0644.
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // Leftovers are removed only while the lock is held, as the rule on kStaleAfterSeconds needs.
  if (lock_ && lock_->held()) RemoveStaleTemporaries(file_);

  // mkostemp replaces the six X's with letters or digits, the form IsTemporaryOf accepts.
  std::string temp = HiddenBeside(file_, std::string(kTemporaryMarker) + "XXXXXX");
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // fchmod is needed because mkostemp creates the file with mode 0600.
  bool ok = fchmod(fd, mode) == 0;
  const char* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; ok && done < size;) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // The data is synced before the rename so the file is never replaced by one whose contents are
  // not yet on disk; on any failure the temporary is removed and the old file stays as it was.
  if (ok) ok = fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok) ok = rename(temp.c_str(), file_.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

BOOL WriteWholeFileW(LPCWSTR fileName, const void* data, std::size_t size) {
  // One FileUpdate per call, so the links are followed and the lock taken for this single write.
  return FileUpdate(fileName).Replace(data, size) ? TRUE : FALSE;
}
