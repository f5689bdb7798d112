/*
 * Exercises saving and loading of a movie list file. SaveMovieList writes a header line, then one
 * path per line. LoadMovieList appends what it reads to the vector it is given. Each test works on
 * saver.mflst in a fresh temporary folder owned by the fixture and compares raw bytes through
 * ReadBytes and WriteBytes. Every loaded entry is checked to come back untried, whatever state was
 * saved. The cases cover encodings, line ends, hand-edited files, very long lines and saves that
 * fail part way.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "settings/MovieList.h"

namespace {

// Collects the loaded paths for comparison. It also expects each entry to be MOVIE_UNTRIED,
// because loading does not bring back a saved state: the round-trip test saves FAILED and OPENED
// entries and still passes through here.
std::vector<std::wstring> Paths(const std::vector<MovieEntry>& movies) {
  std::vector<std::wstring> paths;
  for (const MovieEntry& m : movies) {
    EXPECT_EQ(MOVIE_UNTRIED, m.state);
    paths.push_back(m.path.str());
  }
  return paths;
}

// Members are built in declaration order, and file's initialiser calls tmp.wide, so tmp must stay
// declared first.
class MovieList : public ::testing::Test {
 protected:
  TempDir tmp;
  CString file = tmp.wide("saver.mflst");
};

TEST_F(MovieList, RoundTripsJapaneseAndLongPathsInShiftJis) {
  // The path grows by whole folder names until it is at least 700 characters long, then gets a
  // file name, to check that a long path is neither cut nor split.
  std::wstring longPath = L"/movies";
  while (longPath.size() < 700) longPath += L"/\u9577\u3044\u30D5\u30A9\u30EB\u30C0\u540D";
  longPath += L"/clip.mp4";
  // The list holds the same path twice and a path that starts with spaces. Both must come back as
  // separate, unchanged entries, so saving neither drops duplicates nor trims.
  std::vector<MovieEntry> movies = {{L"/home/\u52D5\u753B/a b.avi", MOVIE_FAILED},
                                    {longPath, MOVIE_OPENED},
                                    {L"  leading spaces.mkv", MOVIE_UNTRIED},
                                    {L"/home/\u52D5\u753B/a b.avi", MOVIE_UNTRIED}};
  ASSERT_TRUE(SaveMovieList(file, movies));
  const std::string bytes = ReadBytes(tmp / "saver.mflst");
  // find returning 0 means the file starts with the header and then the first path's bytes. No
  // byte-order mark comes first here, unlike the UTF-8 list in the test below.
  EXPECT_EQ(0u, bytes.find("#Movie File List\n/home/\x93\xae\x89\xe6/a b.avi\n"));
  // Lines end with LF alone, never CRLF.
  EXPECT_EQ(std::string::npos, bytes.find('\r'));

  // Loading appends, so the entry placed here beforehand must survive at index 0 with its own
  // state, giving 1 + 4 = 5 entries.
  std::vector<MovieEntry> loaded = {{L"kept in front", MOVIE_OPENED}};
  ASSERT_TRUE(LoadMovieList(loaded, file));
  ASSERT_EQ(5u, loaded.size());
  EXPECT_EQ(MOVIE_OPENED, loaded[0].state);
  // Once the earlier entry is removed, the four loaded paths match the saved ones in order, the
  // duplicate included.
  loaded.erase(loaded.begin());
  EXPECT_EQ((std::vector<std::wstring>{movies[0].path.str(), longPath, L"  leading spaces.mkv",
                                       movies[0].path.str()}),
            Paths(loaded));
}

// An empty vector still gives a file holding the header line, and that file loads as zero entries.
TEST_F(MovieList, EmptyListWritesTheHeaderOnly) {
  ASSERT_TRUE(SaveMovieList(file, {}));
  EXPECT_EQ("#Movie File List\n", ReadBytes(tmp / "saver.mflst"));
  std::vector<MovieEntry> loaded;
  ASSERT_TRUE(LoadMovieList(loaded, file));
  EXPECT_TRUE(loaded.empty());
}

// Each case is raw file content and the paths it must load as. The header, lines starting with #,
// and empty lines are skipped. LF and CRLF both end a line, and a CR at the start of a line is
// kept in the path. A file with only CR line ends gives just its first path, not three.
TEST_F(MovieList, HandEditedFilesReadAsWritten) {
  const struct {
    const char* bytes;
    std::vector<std::wstring> paths;
  } cases[] = {
      {"#Movie File List\r\n/a.avi\r\n\r\n# note\r\n\n/b.avi\r\n", {L"/a.avi", L"/b.avi"}},
      {"/no/header.avi", {L"/no/header.avi"}},  // no final LF, no header
      {"#Movie File List\n   \n", {L"   "}},  // a line of spaces is a path
      {"#Movie File List\n#hash/start.avi\n/x.avi\n", {L"/x.avi"}},
      {"#Movie File List\n\r/stray cr.avi\r\n", {L"\r/stray cr.avi"}},
      {"#Movie File List\n\r\r\n", {}},
      {"/a.avi\r/b.avi\r/c.avi\r", {L"/a.avi"}},  // CR-only ends do not split
      {"/\x93\xae\x89\xe6.avi\n", {L"/\u52D5\u753B.avi"}},
  };
  // Every case overwrites the same file and loads into a fresh vector, and c.bytes is printed on a
  // mismatch to show which case failed.
  for (const auto& c : cases) {
    WriteBytes(tmp / "saver.mflst", c.bytes);
    std::vector<MovieEntry> loaded;
    ASSERT_TRUE(LoadMovieList(loaded, file));
    EXPECT_EQ(c.paths, Paths(loaded)) << c.bytes;
  }
}

// A 5000-byte line loads as one entry rather than being split into buffer-sized pieces, and the
// line after it is still read.
TEST_F(MovieList, ALineOfAnyLengthIsOneEntry) {
  const std::string line(5000, 'x');
  WriteBytes(tmp / "saver.mflst", "#Movie File List\n/" + line + "\n/next.avi\n");
  std::vector<MovieEntry> loaded;
  ASSERT_TRUE(LoadMovieList(loaded, file));
  EXPECT_EQ((std::vector<std::wstring>{L"/" + std::wstring(5000, L'x'), L"/next.avi"}), Paths(loaded));
}

// Names in any script, and name bytes that are not UTF-8, come back byte for byte: such a list
// is written in UTF-8 behind a byte-order mark.
TEST_F(MovieList, NamesShiftJisCannotHoldAreWrittenInUtf8AndReadBackExactly) {
  // The code unit 0xDCFF stands for the raw byte 0xFF of a name, and the expected file shows it
  // written back as that single byte.
  const std::vector<MovieEntry> movies = {
      {L"/v/Caf\u00E9 \u00FC\u00F1\u00F8.mp4", MOVIE_UNTRIED},  // accented Latin
      {L"/v/\uD55C\uAD6D\uC5B4.mkv", MOVIE_UNTRIED},              // Korean
      {L"/v/\U0001F3A5\u20AC.webm", MOVIE_UNTRIED},                // emoji, euro sign
      {L"/v/\u52D5\u753B.avi", MOVIE_UNTRIED},                     // Japanese
      {L"/v/x\xDCFFy.mp4", MOVIE_UNTRIED},                         // the byte 0xFF of a name
  };
  // One name that does not fit switches the whole file to UTF-8 with a mark. The Japanese entry is
  // then written in UTF-8 too, not in a second encoding.
  ASSERT_TRUE(SaveMovieList(file, movies));
  EXPECT_EQ(
      "\xEF\xBB\xBF#Movie File List\n/v/Caf\xC3\xA9 \xC3\xBC\xC3\xB1\xC3\xB8.mp4\n"
      "/v/\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4.mkv\n/v/\xF0\x9F\x8E\xA5\xE2\x82\xAC.webm\n"
      "/v/\xE5\x8B\x95\xE7\x94\xBB.avi\n/v/x\xFFy.mp4\n",
      ReadBytes(tmp / "saver.mflst"));
  std::vector<MovieEntry> loaded;
  ASSERT_TRUE(LoadMovieList(loaded, file));
  std::vector<std::wstring> expected;
  // The expected paths are the saved ones, and Paths also checks that each loaded state is
  // MOVIE_UNTRIED.
  for (const MovieEntry& m : movies) expected.push_back(m.path.str());
  EXPECT_EQ(expected, Paths(loaded));

  // A character Shift-JIS maps to another one is no fit either.
  ASSERT_TRUE(SaveMovieList(file, {{L"/v/\u00A5.mp4", MOVIE_UNTRIED}}));
  // The second save replaces the whole file, so the expected bytes hold only this one entry.
  EXPECT_EQ("\xEF\xBB\xBF#Movie File List\n/v/\xC2\xA5.mp4\n", ReadBytes(tmp / "saver.mflst"));
}

// Failed loads and saves must leave both the caller's vector and the file on disk as they were.
TEST_F(MovieList, MissingFileAndFailedWritesChangeNothing) {
  std::vector<MovieEntry> loaded = {{L"/kept.avi", MOVIE_UNTRIED}};
  // A missing file returns false, and the vector keeps its one entry, so a load never clears the
  // vector first.
  EXPECT_FALSE(LoadMovieList(loaded, tmp.wide("absent.mflst")));
  EXPECT_EQ(1u, loaded.size());

  const std::string old = "#Movie File List\n/old.avi\n";
  WriteBytes(tmp / "saver.mflst", old);
  const std::vector<MovieEntry> bigger(100, MovieEntry{L"/a/new/movie/path.avi", MOVIE_UNTRIED});
  {
    // The block limits fullDisk's lifetime to this one save, so the reads that follow run without
    // it.
    FileSizeLimit fullDisk(64);
    EXPECT_FALSE(SaveMovieList(file, bigger));
  }
  // The old list survives byte for byte. The count of one folder entry below shows that no side
  // file is left after the failed save.
  EXPECT_EQ(old, ReadBytes(tmp / "saver.mflst"));
  EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(tmp.path()), {})) << "no temporary file left";

  // A path inside a folder that does not exist fails, and saving does not create that folder.
  EXPECT_FALSE(SaveMovieList(tmp.wide("missing/saver.mflst"), bigger));
  EXPECT_FALSE(std::filesystem::exists(tmp / "missing"));
}

}  // namespace
