// The application object: every piece of shared state of the program.
#pragma once

#include <vector>

#include "afxwin.h"
#include "atlstr.h"
#include "scene/PluginRecord.h"
#include "settings/MovieList.h"

enum : int { MODE_NONE = 0, MODE_SETTINGS = 1, MODE_PREVIEW = 2, MODE_SAVER = 3 };
// The monitors other than the primary: their own movies, the primary's movie, or black (the
// values of the INI key OtherMonitors and the order of the dialog's choices).
enum : int { OTHERS_OWN = 0, OTHERS_SAME = 1, OTHERS_BLACK = 2 };

// The INI file's section of the settings, and the keys of the resume point in it.
inline constexpr wchar_t kSettingsSection[] = L"Ver1";
inline constexpr wchar_t kCurrentFileNameKey[] = L"CurrentFileName";
inline constexpr wchar_t kPosKey[] = L"Pos";

// The argument list of one InitInstance: a writable copy of the command line and pointers
// to the tokens cut inside it.
struct CommandLineArgs {
  wchar_t* copy = nullptr;
  std::vector<wchar_t*> tokens;
  CommandLineArgs() = default;
  CommandLineArgs(const CommandLineArgs&) = delete;
  CommandLineArgs& operator=(const CommandLineArgs&) = delete;
  ~CommandLineArgs();
};

bool IsSwitch(const wchar_t* token, wchar_t letter);

class COrvaneMovieScreenSaverApp : public CWinApp {
 public:
  COrvaneMovieScreenSaverApp();
  ~COrvaneMovieScreenSaverApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // Loads the settings, or saves them; a save answers FALSE when the INI file or the movie
  // list could not be stored (each then left as it was). Inside a profile batch of the
  // caller's, the INI file's writes are stored by that batch, whose Commit answers for them.
  BOOL SerializeSettings(BOOL bSave);
  void LoadPlugins();
  void FreePlugins();
  void BuildPlayOrder();
  void BuildMethodOrder();
  void ReshufflePlayOrder();
  void ReshuffleMethodOrder();
  // The same on a play order or method order of another window's (it holds the same movies
  // or methods).
  void ReshufflePlayOrder(std::vector<int>& playOrder) const;
  static void ReshuffleMethodOrder(std::vector<int>& methodOrder);
  static void ShuffleIndices(std::vector<int>& indices);

  // Fills args from the process command line (GetCommandLineW).
  static void SplitCommandLine(CommandLineArgs& args);
  // Sets m_nRunMode from tokens 1 and 2; returns the window the mode is given, or null.
  HWND DecideRunMode(const CommandLineArgs& args);
  // The Linux screen-saver hosts: --root (the window named by XSCREENSAVER_WINDOW) or
  // --window-id <id>, one or two leading '-', ids in hex 0x… or decimal. When the command line
  // names a host: sets m_bHosted, the saver mode and the host's --mute/--no-mute and
  // --shuffle/--no-shuffle, and returns the host's window (null when no valid id is given).
  HWND DecideHostedMode(const CommandLineArgs& args);
  // Whether the process command line names a window of another program, which is an X11
  // window: the host preview (/p), a settings dialog owned by a host's window (/c:<id>), the
  // hosts' --root and --window-id.
  static bool NamesForeignWindow();

  CString m_strInitialDir;
  bool m_bVmr9Available = false;
  BOOL m_bContinue = TRUE;
  BOOL m_bMute = TRUE;
  BOOL m_bShuffle = TRUE;
  UINT m_nPixelPerSec = 100;
  CString m_strCurrentFileName;
  LONGLONG m_llPos = 0;
  UINT m_nPlayIndex = 0;
  bool m_bNoPlayableMovie = false;
  std::vector<MovieEntry> m_movies;
  std::vector<int> m_playOrder;
  std::vector<PluginRecord> m_plugins;
  std::vector<int> m_methodOrder;
  UINT m_nMethodIndex = 0;
  int m_nRunMode = MODE_NONE;
  // The saver plays inside a screen-saver host's window (MODE_SAVER, no input of its own).
  bool m_bHosted = false;
  // What /s shows on the monitors other than the primary (OTHERS_...).
  int m_nOtherMonitors = OTHERS_OWN;
  // The watcher starts the saver after this many idle minutes (1 to 999).
  UINT m_nStartAfterMinutes = 10;
  // The watcher starts with the desktop (its autostart entry is there).
  BOOL m_bStartWithDesktop = FALSE;
};

// The running application object.
inline COrvaneMovieScreenSaverApp* GetOrvaneApp() { return static_cast<COrvaneMovieScreenSaverApp*>(AfxGetApp()); }
