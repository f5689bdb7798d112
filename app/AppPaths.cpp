#include "app/AppPaths.h"

#include "fileapi.h"
#include "libloaderapi.h"
#include "pathsplit.h"
#include "userfolders.h"

namespace {

// The settings folder with a trailing slash; empty while the files stay beside the program.
CString g_settingsFolder;
// The settings folder has been prepared: made, and seeded with the files beside the program.
// Until then a file it does not hold is read from beside the program, even when the folder
// itself is there already (left by an earlier run, or made by the user).
bool g_settingsFolderPrepared = false;

constexpr wchar_t kSettingsExtensions[][6] = {L"ini", L"mflst"};
constexpr wchar_t kInstalledFolder[] = L"/lib/orvane-movie-screen-saver/";

CString ProgramLongPath() {
  const CString modulePath = GetModuleFilePath(nullptr);
  // The long form; when it cannot be had the path goes on as it is.
  CString longPath = GetLongPathName(modulePath);
  if (longPath.IsEmpty()) longPath = modulePath;
  return longPath;
}

CString OwnSettingsFilePath(const wchar_t* ext) {
  CString fname;
  _wsplitpath_s(ProgramLongPath(), nullptr, nullptr, &fname, nullptr);
  return g_settingsFolder + fname + L"." + ext;
}

CString SettingsFilePath(const wchar_t* ext) {
  if (g_settingsFolder.IsEmpty()) return GetProgramPathWithExtension(ext);
  const CString own = OwnSettingsFilePath(ext);
  // Until the folder is prepared, what it does not hold is read from beside the program.
  if (!g_settingsFolderPrepared && GetFileAttributesW(own) == INVALID_FILE_ATTRIBUTES) {
    return GetProgramPathWithExtension(ext);
  }
  return own;
}

}  // namespace

CString GetProgramPathWithExtension(const wchar_t* ext) {
  CString drive, dir, fname;
  _wsplitpath_s(ProgramLongPath(), &drive, &dir, &fname, nullptr);
  CString path;
  _wmakepath_s(path, drive, dir, fname, ext);
  return path;
}

void DecideSettingsFolder() {
  g_settingsFolder.Empty();
  g_settingsFolderPrepared = false;
  CString drive, dir;
  _wsplitpath_s(ProgramLongPath(), &drive, &dir, nullptr, nullptr);
  // Root can write the installed folder too, but what lies there seeds every user's folder.
  if (IsFolderWritable(drive + dir) && !(drive + dir).str().ends_with(kInstalledFolder)) return;
  const CString config = GetUserConfigFolder();
  // Without a folder of its own the files are read where they are; saving them fails there.
  if (config.IsEmpty()) return;
  g_settingsFolder = config + L"/orvane-movie-screen-saver/";
}

void PrepareSettingsFolder() {
  if (g_settingsFolder.IsEmpty()) return;
  if (!CreateFolderTree(g_settingsFolder.Left(g_settingsFolder.GetLength() - 1))) {
    g_settingsFolder.Empty();
    return;
  }
  g_settingsFolderPrepared = true;
  for (const wchar_t* ext : kSettingsExtensions) {
    CopyFileIfAbsent(GetProgramPathWithExtension(ext), OwnSettingsFilePath(ext));
  }
}

CString GetIniFilePath() { return SettingsFilePath(L"ini"); }

CString GetMovieListFilePath() { return SettingsFilePath(L"mflst"); }
