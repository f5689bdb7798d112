// Shared by the windows suites: the application object of the saver run mode with the
// build's plug-ins, in a program folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <filesystem>
#include <functional>
#include <string>

#include "Clips.h"
#include "app/OrvaneMovieScreenSaverApp.h"
#include "libloaderapi.h"

extern COrvaneMovieScreenSaverApp theApp;

class SaverAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    namespace fs = std::filesystem;
    folder_ = fs::temp_directory_path() / ("ov-windows-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), folder_ / "OrvaneMovieScreenSaver");
    fs::create_directory_symlink(OV_PLUGIN_DIR, folder_ / "ovfx");
    SetModuleFileNameForTesting((folder_ / "OrvaneMovieScreenSaver").wstring().c_str());
    const std::wstring ini = (folder_ / "OrvaneMovieScreenSaver.ini").wstring();
    auto* name = static_cast<wchar_t*>(std::malloc((ini.size() + 1) * sizeof(wchar_t)));
    std::wcscpy(name, ini.c_str());
    theApp.m_pszProfileName = name;
    theApp.m_nRunMode = MODE_SAVER;
    theApp.m_bVmr9Available = true;
    theApp.LoadPlugins();
    for (PluginRecord& r : theApp.m_plugins) r.bEnabled = TRUE;
  }
  static void TearDownTestSuite() {
    theApp.FreePlugins();
    SetModuleFileNameForTesting(nullptr);
    std::filesystem::remove_all(folder_);
  }
  // The list and the orders, built as the settings load them.
  static void SetMovies(const std::vector<std::wstring>& paths, BOOL bShuffle) {
    theApp.m_movies.clear();
    for (const std::wstring& p : paths) theApp.m_movies.push_back(MovieEntry{CString(p.c_str()), MOVIE_UNTRIED});
    theApp.m_bShuffle = bShuffle;
    theApp.m_bContinue = FALSE;
    theApp.m_bMute = TRUE;
    theApp.m_strCurrentFileName.Empty();
    theApp.m_llPos = 0;
    theApp.BuildPlayOrder();
    theApp.BuildMethodOrder();
  }

  static std::filesystem::path folder_;
};

// Runs the event loop until the condition holds (false when the bound of rounds, each at
// least 5 ms, is spent).
inline bool PumpUntil(const std::function<bool()>& done, int rounds = 500) {
  for (int i = 0; i < rounds; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (done()) return true;
    QThread::msleep(5);
  }
  return done();
}
inline void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}
