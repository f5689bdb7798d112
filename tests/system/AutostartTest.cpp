/*
 * Checks the autostart desktop entry built for a program path. The Exec line must give the program
 * exactly two arguments, the path and --watch, once a desktop-entry reader undoes the file's
 * escapes and the Exec quoting. Each entry must also pass desktop-file-validate. A path with a
 * newline cannot be carried and gives an empty entry.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "autostart.h"

namespace {

// The Exec line's arguments as a desktop-entry reader takes them: the string escape of the
// file format undone, then the quoting of the Exec key.
std::vector<std::string> ExecArguments(const std::string& entry) {
  // 6 is the length of "\nExec=", so value is the rest of that line up to its LF.
  const auto at = entry.find("\nExec=");
  if (at == std::string::npos) return {};
  const std::string value = entry.substr(at + 6, entry.find('\n', at + 6) - at - 6);
  std::string line;
  // The first pass undoes the file format's escapes: \s, \n and \t become their characters, and a
  // backslash before any other character leaves that character alone.
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      line += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      line += value[i];
    }
  }
  // The second pass splits on spaces outside quotes. Inside quotes, a backslash takes the next
  // character as it is, and %% gives one percent. any records that the current argument has begun,
  // so a pair of empty quotes still makes an argument, while runs of spaces make none.
  std::vector<std::string> arguments(1);
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '\\' && i + 1 < line.size()) {
      arguments.back() += line[++i];
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) arguments.emplace_back();
      any = false;
    } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
      arguments.back() += '%';
      ++i;
      any = true;
    } else {
      arguments.back() += c;
      any = true;
    }
  }
  return arguments;
}

TEST(Autostart, EntryStartsTheWatcherOfThatProgramAndIsValid) {
  // The paths hold spaces, a percent sign, quotes, shell characters, a backslash and non-ASCII
  // names, so every quoting and escaping rule gets used.
  const char* paths[] = {
      "/opt/saver/OrvaneMovieScreenSaver",
      "/home/user/My Programs/OrvaneMovieScreenSaver",
      "/home/user/100% \"best\" $HOME `x` back\\slash; (a) & b/OrvaneMovieScreenSaver",
      "/home/user/ムービー/OrvaneMovieScreenSaver",
  };
  TempDir dir;
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const std::string entry = MakeAutostartEntry(Utf8ToWide(path));
    ASSERT_FALSE(entry.empty());
    const std::vector<std::string> expected = {path, "--watch"};
    EXPECT_EQ(expected, ExecArguments(entry));
    const auto file = dir.path() / "orvane-movie-screen-saver-watch.desktop";
    std::ofstream(file) << entry;
    // The validator must exit 0 and print nothing; its report is shown when it does not.
    const std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
    FILE* validator = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, validator);
    std::string report;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, validator)) report += buffer;
    EXPECT_EQ(0, pclose(validator)) << report;
    EXPECT_EQ("", report);
  }
  // A path that an Exec line cannot carry gives no entry.
  EXPECT_EQ("", MakeAutostartEntry(L"/home/user/two\nlines/OrvaneMovieScreenSaver"));
}

}  // namespace
