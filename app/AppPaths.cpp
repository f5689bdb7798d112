#include "app/AppPaths.h"

#include "fileapi.h"
#include "libloaderapi.h"
#include "pathsplit.h"
#include "userfolders.h"

namespace {

// The settings folder with a trailing slash; empty while the files stay beside the program.
CString g_settingsFolder;

constexpr wchar_t kSettingsExtensions[][6] = {L"ini", L"mflst"};

CString ProgramLongPath() {
  const CString modulePath = GetModuleFilePath(nullptr);
  // The long form; when it cannot be had the path goes on as it is.
  CString longPath = GetLongPathName(modulePath);
  if (longPath.IsEmpty()) longPath = modulePath;
  return longPath;
}

CString SettingsFilePath(const wchar_t* ext) {
  if (g_settingsFolder.IsEmpty()) return GetProgramPathWithExtension(ext);
  CString fname;
  _wsplitpath_s(ProgramLongPath(), nullptr, nullptr, &fname, nullptr);
  return g_settingsFolder + fname + L"." + ext;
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
  CString drive, dir;
  _wsplitpath_s(ProgramLongPath(), &drive, &dir, nullptr, nullptr);
  if (IsFolderWritable(drive + dir)) return;
  const CString config = GetUserConfigFolder();
  // Without a folder of its own the files are read where they are; saving them fails there.
  if (config.IsEmpty() || !CreateFolderTree(config + L"/orvane-movie-screen-saver")) return;
  g_settingsFolder = config + L"/orvane-movie-screen-saver/";
  for (const wchar_t* ext : kSettingsExtensions) CopyFileIfAbsent(GetProgramPathWithExtension(ext), SettingsFilePath(ext));
}

CString GetIniFilePath() { return SettingsFilePath(L"ini"); }

CString GetMovieListFilePath() { return SettingsFilePath(L"mflst"); }
