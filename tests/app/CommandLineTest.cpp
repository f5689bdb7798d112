/*
 * Runs the app's command-line handling on a command line set for testing. SplitCommandLine turns
 * the line into tokens, and DecideRunMode or DecideHostedMode then reads those tokens into a run
 * mode and a host window, plus mute and shuffle for hosted runs. Each table row builds a fresh
 * CommandLineArgs and a fresh app, so nothing carries over between rows. NamesForeignWindow reads
 * the set line itself. Hosted rows also depend on XSCREENSAVER_WINDOW, which every row sets or
 * unsets and the test clears at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/OrvaneMovieScreenSaverApp.h"
#include "processenv.h"

namespace {

// One row: the raw line, the tokens it must split into, and the mode and window id DecideRunMode
// must give. Rows that expect no window expect 0.
struct Case {
  const wchar_t* line;
  std::vector<std::wstring> tokens;
  int mode;
  std::uint64_t window;
};

// White space separates tokens. A quote opens a run that keeps spaces, and that run closes only at
// a quote followed by white space or the end. An unterminated quote runs to the end of the line.
// Only the token after the program name picks the mode, so an empty or unknown second token gives
// MODE_NONE even with /s later. /c:N carries its window, but /c with a separate number does not.
// /p needs a numeric next token, or the mode is MODE_NONE.
TEST(CommandLine, TokensModeAndWindowAsTheHostPassesThem) {
  const Case cases[] = {
      {L"saver", {L"saver"}, MODE_SETTINGS, 0},
      {L"saver   \t ", {L"saver"}, MODE_SETTINGS, 0},  // trailing white space adds no token
      {L"\"/opt/my saver/saver.scr\" /s", {L"/opt/my saver/saver.scr", L"/s"}, MODE_SAVER, 0},
      {L"\"/opt/my saver/saver.scr\"", {L"/opt/my saver/saver.scr"}, MODE_SETTINGS, 0},
      {L"saver /c:4660", {L"saver", L"/c:4660"}, MODE_SETTINGS, 4660},
      {L"saver -C:1234", {L"saver", L"-C:1234"}, MODE_SETTINGS, 1234},
      {L"saver /c 4660", {L"saver", L"/c", L"4660"}, MODE_SETTINGS, 0},
      {L"saver /config", {L"saver", L"/config"}, MODE_SETTINGS, 0},
      {L"saver C", {L"saver", L"C"}, MODE_SETTINGS, 0},
      {L"saver /p 4660", {L"saver", L"/p", L"4660"}, MODE_PREVIEW, 4660},
      {L"saver /P   4660 extra", {L"saver", L"/P", L"4660", L"extra"}, MODE_PREVIEW, 4660},
      {L"saver -S", {L"saver", L"-S"}, MODE_SAVER, 0},
      {L"saver /s", {L"saver", L"/s"}, MODE_SAVER, 0},
      {L"saver s", {L"saver", L"s"}, MODE_SAVER, 0},
      {L"saver /scr", {L"saver", L"/scr"}, MODE_SAVER, 0},
      {L"saver /Saver", {L"saver", L"/Saver"}, MODE_SAVER, 0},
      {L"saver /x", {L"saver", L"/x"}, MODE_NONE, 0},
      {L"saver /a", {L"saver", L"/a"}, MODE_NONE, 0},
      {L"saver ab\"cd", {L"saver", L"ab\"cd"}, MODE_NONE, 0},  // the quote stays in the token
      {L"saver \"a\"b c\" /s", {L"saver", L"a\"b c", L"/s"}, MODE_NONE, 0},  // "b: not a closing quote
      {L"saver \"\" /s", {L"saver", L"", L"/s"}, MODE_NONE, 0},
      {L"\"unterminated saver /s", {L"unterminated saver /s"}, MODE_SETTINGS, 0},
      // A preview without a number for its host window ends the program.
      {L"saver /p", {L"saver", L"/p"}, MODE_NONE, 0},
      {L"saver /p host", {L"saver", L"/p", L"host"}, MODE_NONE, 0},
      {L"", {}, MODE_NONE, 0},
  };
  for (const Case& c : cases) {
    SetCommandLineForTesting(c.line);
    CommandLineArgs args;
    COrvaneMovieScreenSaverApp::SplitCommandLine(args);
    // Copies the tokens into std::wstring values so EXPECT_EQ compares them element by element
    // with the row.
    std::vector<std::wstring> tokens(args.tokens.begin(), args.tokens.end());
    EXPECT_EQ(c.tokens, tokens) << c.line;

    // A new app per row, so one row's m_nRunMode cannot be seen by the next.
    COrvaneMovieScreenSaverApp app;
    const HWND window = app.DecideRunMode(args);
    EXPECT_EQ(c.mode, app.m_nRunMode) << c.line;
    EXPECT_EQ(c.window, IdFromHwnd(window)) << c.line;
  }
}

struct HostedCase {
  const wchar_t* line;
  const char* screensaverWindow;  // XSCREENSAVER_WINDOW, or null when unset
  bool hosted;
  int mode;
  std::uint64_t window;
  BOOL mute;
  BOOL shuffle;
};

// --root and --window-id, each with one or two dashes, are the host switches. --root takes the
// window from XSCREENSAVER_WINDOW and --window-id from the next token, in decimal or 0x hex, and
// the token wins over the variable. Bad values (zero, a bare 0x, trailing letters, a negative
// number, 0x100000000) still give hosted saver mode, but with window 0. Mute and shuffle start
// TRUE and their switches apply in order, so the last one wins: -no-mute -mute -no-mute ends
// FALSE. Without a host switch the mode stays MODE_NONE for DecideRunMode.
TEST(CommandLine, HostedModeFromTheSwitchesOfTheLinuxHosts) {
  const HostedCase cases[] = {
      {L"saver --root", "0x1a00005", true, MODE_SAVER, 0x1a00005, TRUE, TRUE},
      {L"saver -root", "27262981", true, MODE_SAVER, 27262981, TRUE, TRUE},
      {L"saver --window-id 0x2C", "12", true, MODE_SAVER, 0x2c, TRUE, TRUE},
      {L"saver -window-id 4660", nullptr, true, MODE_SAVER, 4660, TRUE, TRUE},
      {L"saver --mute --no-shuffle --root", "0x10", true, MODE_SAVER, 0x10, TRUE, FALSE},
      {L"saver -root -no-mute -mute -no-mute", "0x10", true, MODE_SAVER, 0x10, FALSE, TRUE},
      // A host switch without a usable window: the saver mode with no window, which ends.
      {L"saver --root", nullptr, true, MODE_SAVER, 0, TRUE, TRUE},
      {L"saver --root", "", true, MODE_SAVER, 0, TRUE, TRUE},
      {L"saver --root", "0x", true, MODE_SAVER, 0, TRUE, TRUE},
      {L"saver --root", "12abc", true, MODE_SAVER, 0, TRUE, TRUE},
      {L"saver --root", "0", true, MODE_SAVER, 0, TRUE, TRUE},
      {L"saver --root", "0x100000000", true, MODE_SAVER, 0, TRUE, TRUE},
      {L"saver --window-id", nullptr, true, MODE_SAVER, 0, TRUE, TRUE},
      {L"saver --window-id -12", nullptr, true, MODE_SAVER, 0, TRUE, TRUE},
      // No host switch: the Windows switches decide, and host options are not read.
      {L"saver /s --no-mute", "0x10", false, MODE_NONE, 0, TRUE, TRUE},
      {L"saver --rooted", "0x10", false, MODE_NONE, 0, TRUE, TRUE},
      {L"saver ---root", "0x10", false, MODE_NONE, 0, TRUE, TRUE},
      {L"saver /root", "0x10", false, MODE_NONE, 0, TRUE, TRUE},
  };
  for (const HostedCase& c : cases) {
    // The overwrite flag 1 replaces a value left by an earlier row; a null row unsets the variable
    // so an earlier window cannot be seen.
    if (c.screensaverWindow) {
      setenv("XSCREENSAVER_WINDOW", c.screensaverWindow, 1);
    } else {
      unsetenv("XSCREENSAVER_WINDOW");
    }
    SetCommandLineForTesting(c.line);
    CommandLineArgs args;
    COrvaneMovieScreenSaverApp::SplitCommandLine(args);
    COrvaneMovieScreenSaverApp app;
    const HWND window = app.DecideHostedMode(args);
    EXPECT_EQ(c.hosted, app.m_bHosted) << c.line;
    EXPECT_EQ(c.mode, app.m_nRunMode) << c.line;
    EXPECT_EQ(c.window, IdFromHwnd(window)) << c.line;
    EXPECT_EQ(c.mute, app.m_bMute) << c.line;
    EXPECT_EQ(c.shuffle, app.m_bShuffle) << c.line;
  }
  // Leaves the variable unset so later tests start without a host window.
  unsetenv("XSCREENSAVER_WINDOW");
}

// Such runs stay X11 programs on a Wayland session: the window they are given is an X11 window.
TEST(CommandLine, ForeignWindowNamedByPreviewOwnerAndHosts) {
  // A foreign window is named by /c:N (even N = 0), by /p with or without a number, and by any
  // host switch, even one after /s. Plain /c, /config and /s name none, and --mute alone is no
  // host switch.
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"saver", false},          {L"saver /s", false},           {L"saver /c", false},
      {L"saver /config", false},  {L"saver /s --mute", false},    {L"saver /c:4660", true},
      {L"saver -C:0", true},      {L"saver /p 4660", true},       {L"saver /p", true},
      {L"saver --root", true},    {L"saver -root --mute", true},  {L"saver /s --window-id 0x12", true},
  };
  // NamesForeignWindow takes no tokens; it reads the line set just before.
  for (const auto& [line, foreign] : cases) {
    SetCommandLineForTesting(line);
    EXPECT_EQ(foreign, COrvaneMovieScreenSaverApp::NamesForeignWindow()) << line;
  }
}

// --no-shuffle replaces the shuffled order with the plain order over m_movies and moves
// m_nPlayIndex from 3 back to 0.
TEST(CommandLine, HostedShuffleOptionRebuildsThePlayOrder) {
  SetCommandLineForTesting(L"saver --no-shuffle --window-id 4660");
  CommandLineArgs args;
  COrvaneMovieScreenSaverApp::SplitCommandLine(args);
  COrvaneMovieScreenSaverApp app;
  // Six empty entries are enough: the rebuilt order follows their count, 0 to 5.
  app.m_movies.resize(6);
  app.m_playOrder = {5, 3, 1, 0, 2, 4};
  app.m_nPlayIndex = 3;
  app.DecideHostedMode(args);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), app.m_playOrder);
  EXPECT_EQ(0u, app.m_nPlayIndex);
}

TEST(CommandLine, RebuiltFromArgvSplitsBackIntoTheSameTokens) {
  const std::vector<const char*> argv = {"/opt/my saver/OrvaneMovieScreenSaver", "/p", "4660", "", "ab\"cd"};
  // SetCommandLineFromArgs joins argv into one line. The path with a space, the empty argument and
  // the embedded quote must each split back into the same token. The const_cast is needed because
  // the function takes char** while argv here holds literals.
  SetCommandLineFromArgs(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
  CommandLineArgs args;
  COrvaneMovieScreenSaverApp::SplitCommandLine(args);
  const std::vector<std::wstring> tokens(args.tokens.begin(), args.tokens.end());
  EXPECT_EQ((std::vector<std::wstring>{L"/opt/my saver/OrvaneMovieScreenSaver", L"/p", L"4660", L"", L"ab\"cd"}),
            tokens);
}

// Looks at the character after at most one leading / or -, ignoring case on both sides. A second
// mark, as in //s, is not skipped, and a bare mark or an empty token never matches.
TEST(CommandLine, IsSwitchComparesOneLetterAfterOneMark) {
  EXPECT_TRUE(IsSwitch(L"/s", L's'));
  EXPECT_TRUE(IsSwitch(L"-S", L's'));
  EXPECT_TRUE(IsSwitch(L"s", L'S'));
  EXPECT_FALSE(IsSwitch(L"//s", L's'));
  EXPECT_FALSE(IsSwitch(L"/", L's'));
  EXPECT_FALSE(IsSwitch(L"", L's'));
}

}  // namespace
