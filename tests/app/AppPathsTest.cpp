#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TempDir.h"
#include "app/AppPaths.h"
#include "libloaderapi.h"

namespace {

TEST(AppPaths, FilesBesideTheProgramInLongForm) {
  TempDir tmp;
  std::filesystem::create_directory(tmp / "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x90");  // セーバ
  WriteBytes(tmp / "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x90" / "Orvane.v1", "x");
  std::filesystem::create_directory_symlink(tmp / "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x90", tmp / "link");
  const CString folder = TempDir::Wide(std::filesystem::canonical(tmp.path())) + L"/\u30BB\u30FC\u30D0/";

  SetModuleFileNameForTesting(tmp.wide("link/Orvane.v1"));
  EXPECT_EQ(folder + L"Orvane.ini", GetIniFilePath());
  EXPECT_EQ(folder + L"Orvane.mflst", GetMovieListFilePath());

  // A program path that cannot be resolved is used as it stands.
  SetModuleFileNameForTesting(L"/nowhere/OrvaneMovieScreenSaver");
  EXPECT_EQ(CString(L"/nowhere/OrvaneMovieScreenSaver.ini"), GetIniFilePath());
  SetModuleFileNameForTesting(nullptr);
}

namespace fs = std::filesystem;

// A program folder holding the program and the defaults beside it.
void MakeProgramFolder(const fs::path& folder) {
  fs::create_directories(folder);
  WriteBytes(folder / "Orvane", "");
  WriteBytes(folder / "Orvane.ini", "[Ver1]\r\nMute=1\r\n");
  WriteBytes(folder / "Orvane.mflst", "#Movie File List\r\n/m/a.mp4\r\n");
}

TEST(AppPaths, AWritableProgramFolderKeepsTheSettingsBesideIt) {
  TempDir tmp;
  MakeProgramFolder(tmp / "prog");
  setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
  SetModuleFileNameForTesting(tmp.wide("prog/Orvane"));
  DecideSettingsFolder();
  const CString folder = TempDir::Wide(fs::canonical(tmp / "prog")) + L"/";
  EXPECT_EQ(folder + L"Orvane.ini", GetIniFilePath());
  EXPECT_EQ(folder + L"Orvane.mflst", GetMovieListFilePath());
  EXPECT_FALSE(fs::exists(tmp / "config"));
  SetModuleFileNameForTesting(nullptr);
  unsetenv("XDG_CONFIG_HOME");
}

// Runs in a child process that cannot write the program folder (an ordinary user when the
// tests run as root, since root writes anywhere). Returns what went wrong, empty when all held.
std::string DecideForAReadOnlyProgram(const fs::path& tmp) {
  const fs::path prog = fs::canonical(tmp / "prog");
  const fs::path config = fs::canonical(tmp / "config");
  fs::permissions(tmp, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(prog, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(config, fs::perms::all);
  fs::permissions(config / "mine", fs::perms::all);
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) return "cannot become nobody";
  }
  std::string faults;
  auto expect = [&faults](bool held, const std::string& what) {
    if (!held) faults += what + "\n";
  };
  SetModuleFileNameForTesting(TempDir::Wide(prog / "Orvane"));

  // First use: until a mode stores settings nothing is made and the defaults beside the
  // program are read; then they are copied into a folder made for them.
  setenv("XDG_CONFIG_HOME", (config / "new").c_str(), 1);
  DecideSettingsFolder();
  expect(!fs::exists(config / "new"), "nothing made at the decision");
  expect(GetIniFilePath() == TempDir::Wide(prog / "Orvane.ini"), "the default INI read before the folder is made");
  PrepareSettingsFolder();
  const fs::path made = config / "new/orvane-movie-screen-saver";
  expect(GetIniFilePath() == TempDir::Wide(made / "Orvane.ini"), "INI path in the config folder");
  expect(GetMovieListFilePath() == TempDir::Wide(made / "Orvane.mflst"), "list path in the config folder");
  expect(ReadBytes(made / "Orvane.ini") == ReadBytes(prog / "Orvane.ini"), "INI copied");
  expect(ReadBytes(made / "Orvane.mflst") == ReadBytes(prog / "Orvane.mflst"), "list copied");

  // Files already there are the user's own and stay; a missing one is seeded.
  setenv("XDG_CONFIG_HOME", (config / "mine").c_str(), 1);
  DecideSettingsFolder();
  PrepareSettingsFolder();
  const fs::path own = config / "mine/orvane-movie-screen-saver";
  expect(ReadBytes(own / "Orvane.ini") == "[Ver1]\r\nMute=0\r\n", "the user's INI kept");
  expect(ReadBytes(own / "Orvane.mflst") == ReadBytes(prog / "Orvane.mflst"), "missing list seeded");

  // No folder can be made: the files are read beside the program.
  setenv("XDG_CONFIG_HOME", (prog / "Orvane.ini").c_str(), 1);
  DecideSettingsFolder();
  PrepareSettingsFolder();
  expect(GetIniFilePath() == TempDir::Wide(prog / "Orvane.ini"), "INI beside the program without a config folder");

  std::size_t besideProgram = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(prog)) ++besideProgram;
  expect(besideProgram == 3, "nothing written beside the program");
  return faults;
}

// The installed program's folder seeds every user's folder: nobody's settings are kept there,
// not even of a user who can write it (root). Whatever the user's folder holds at start, the
// load before PrepareSettingsFolder reads the user's own file where there is one and the seed
// beside the program otherwise (a folder already there but empty still reads the seed); after
// it, both files are the user's, the seed copied where the user had none.
TEST(AppPaths, TheInstalledProgramFolderKeepsNoSettingsEvenWhenWritable) {
  const std::string seedIni = "[Ver1]\r\nMute=1\r\n";
  const struct {
    const char* what;
    bool folder;        // the user's folder exists at start
    const char* ownIni;  // the user's own INI file in it, if any
    bool loadReadsOwnIni;
    std::string iniAfter;
  } cases[] = {
      {"no folder", false, nullptr, false, seedIni},
      {"an empty folder", true, nullptr, false, seedIni},
      {"the user's own INI file", true, "[Ver1]\r\nMute=0\r\n", true, "[Ver1]\r\nMute=0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const fs::path prog = tmp / "usr/lib/orvane-movie-screen-saver";
    MakeProgramFolder(prog);
    const fs::path own = tmp / "config/orvane-movie-screen-saver";
    if (c.folder) fs::create_directories(own);
    if (c.ownIni) WriteBytes(own / "Orvane.ini", c.ownIni);
    setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    SetModuleFileNameForTesting(TempDir::Wide(prog / "Orvane"));
    DecideSettingsFolder();
    const CString seed = TempDir::Wide(fs::canonical(prog) / "Orvane");
    EXPECT_EQ(c.loadReadsOwnIni ? TempDir::Wide(own / "Orvane.ini") : seed + L".ini", GetIniFilePath()) << "the INI read";
    EXPECT_EQ(seed + L".mflst", GetMovieListFilePath()) << "the list read";
    EXPECT_EQ(c.folder, fs::exists(own)) << "nothing made before the folder is prepared";
    PrepareSettingsFolder();
    EXPECT_EQ(TempDir::Wide(own / "Orvane.ini"), GetIniFilePath());
    EXPECT_EQ(TempDir::Wide(own / "Orvane.mflst"), GetMovieListFilePath());
    EXPECT_EQ(c.iniAfter, ReadBytes(own / "Orvane.ini"));
    EXPECT_EQ(ReadBytes(prog / "Orvane.mflst"), ReadBytes(own / "Orvane.mflst"));
    EXPECT_EQ(3, std::distance(fs::directory_iterator(prog), {}));
  }
  SetModuleFileNameForTesting(nullptr);
  unsetenv("XDG_CONFIG_HOME");
}

TEST(AppPathsDeathTest, AReadOnlyProgramFolderMovesTheSettingsToTheConfigFolder) {
  TempDir tmp;
  MakeProgramFolder(tmp / "prog");
  fs::create_directories(tmp / "config/mine/orvane-movie-screen-saver");
  WriteBytes(tmp / "config/mine/orvane-movie-screen-saver/Orvane.ini", "[Ver1]\r\nMute=0\r\n");
  fs::permissions(tmp / "config/mine/orvane-movie-screen-saver", fs::perms::all);
  fs::permissions(tmp / "config/mine/orvane-movie-screen-saver/Orvane.ini", fs::perms::all);
  EXPECT_EXIT(
      {
        const std::string faults = DecideForAReadOnlyProgram(tmp.path());
        std::fputs(faults.c_str(), stderr);
        std::_Exit(faults.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
