/*
 * Tests the INI profile functions on files in a temporary folder. It covers how readers find
 * sections and keys and parse values, and how writes edit a file while keeping every other line's
 * bytes. It also covers which writes are refused, that failed writes keep the old file, and how
 * ProfileBatch groups reads and writes. Several tests count the folder's entries to check that no
 * extra file remains after a write. The last test runs two processes at once to check that no key
 * is lost and a batched pair stays together.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "OrdinaryUser.h"
#include "TempDir.h"
#include "profileapi.h"

namespace {

// tmp is declared first because ini's initialiser calls tmp.wide.
class Profile : public ::testing::Test {
 protected:
  TempDir tmp;
  CString ini = tmp.wide("saver.ini");
};

// Section and key names match regardless of case and surrounding blanks, and values are trimmed.
// loose comes before any section, so it belongs to none and Ver1 gets the default. With
// duplicates, the first key in the first matching section wins, so Mute reads 0, not 9.
TEST_F(Profile, ReadsSectionsAndKeysIgnoringCaseAndWhiteSpace) {
  WriteBytes(tmp / "saver.ini",
             "\xEF\xBB\xBF; comment\r\nloose=1\r\n[Other]\r\nMute=7\r\n[ ver1 ]\r\n  MUTE =  0 \r\n"
             "InitialDir=/home/\xE5\x8B\x95\xE7\x94\xBB\r\nMute=9\r\nEmpty=\r\n");
  EXPECT_EQ(0u, GetPrivateProfileIntW(L"Ver1", L"Mute", 5, ini));
  EXPECT_EQ(7u, GetPrivateProfileIntW(L"OTHER", L"mute", 5, ini));
  EXPECT_EQ(5u, GetPrivateProfileIntW(L"Ver1", L"loose", 5, ini));
  EXPECT_EQ(CString(L"/home/\u52D5\u753B"), ReadPrivateProfileString(L"VER1", L"initialdir", L"d", ini));
  // An empty value comes back empty rather than as the default. A null default gives empty when
  // the key is absent, and a missing file gives the default.
  EXPECT_EQ(CString(L""), ReadPrivateProfileString(L"Ver1", L"Empty", L"d", ini));
  EXPECT_EQ(CString(L"d"), ReadPrivateProfileString(L"Ver1", L"Absent", L"d", ini));
  EXPECT_EQ(CString(L""), ReadPrivateProfileString(L"Ver1", L"Absent", nullptr, ini));
  EXPECT_EQ(CString(L"d"), ReadPrivateProfileString(L"Ver1", L"Mute", L"d", tmp.wide("missing.ini")));

  wchar_t small[5];
  // With a 5-character buffer the value is cut to 4 characters plus the terminator, and the
  // returned count leaves the terminator out.
  EXPECT_EQ(4u, GetPrivateProfileStringW(L"Ver1", L"InitialDir", L"", small, 5, ini));
  EXPECT_STREQ(L"/hom", small);
}

// Byte-order marks, line ends and quotes as the reader takes them.
TEST_F(Profile, ReadsMarksLineEndsAndQuotedValues) {
  // Any number of leading marks is skipped, but a mark after a line end belongs to that line, so
  // [Ver1] is not seen and d comes back. CR, LF and CRLF each end a line, and LF then CR counts as
  // two ends.
  const struct {
    const char* bytes;
    const wchar_t* mute;
  } cases[] = {
      {"\xEF\xBB\xBF\xEF\xBB\xBF[Ver1]\nMute=4", L"4"},                  // two marks, no final line end
      {"[Ver1]\rMute=4\r", L"4"},                                        // lone CR
      {"[Other]\rMute=1\r\n[Ver1]\r\nMute=4\r\n", L"4"},                 // CR then CRLF
      {"[Ver1]\n\rMute=4\n", L"4"},                                      // LF CR is two line ends
      {"[Ver1]\nMute=\"4\"\n", L"4"},                                    // one pair of quotes comes off
      {"[Ver1]\nMute = \" 4 \" \n", L" 4 "},                             // and keeps the blanks inside
      {"[Ver1]\nMute=\"4\n", L"\"4"},                                    // an unpaired quote stays
      {"[Ver1]\nMute=\xE3\x80\x80" "4\xE3\x80\x80\n", L"\u30004\u3000"},  // only spaces and tabs are trimmed
      {"\xEF\xBB\xBF\n\xEF\xBB\xBF[Ver1]\nMute=4\n", L"d"},               // a mark inside the file is not one
      {"[Ver1\nMute=4\n", L"d"},                                         // an unclosed header is no section
  };
  // After trimming, one pair of outer quotes comes off and the blanks inside stay. A lone quote is
  // kept, and only spaces and tabs count as blanks.
  for (const auto& c : cases) {
    WriteBytes(tmp / "saver.ini", c.bytes);
    EXPECT_EQ(CString(c.mute), ReadPrivateProfileString(L"Ver1", L"Mute", L"d", ini)) << c.bytes;
  }
}

// A value is an optional sign and decimal digits, stopping at the first other character. No digits
// gives 0, not the default 77, so 0x10, - and an empty value all read as 0. -5 wraps to its UINT
// bit pattern.
TEST_F(Profile, IntegersAreLeadingDecimalDigitsWithASign) {
  const struct {
    const char* text;
    UINT value;
  } cases[] = {
      {"42", 42u}, {"-5", static_cast<UINT>(-5)}, {"+8", 8u}, {"12abc", 12u}, {"abc", 0u},
      {"", 0u},    {"  3", 3u},                   {"0x10", 0u}, {"-", 0u},
  };
  for (const auto& c : cases) {
    WriteBytes(tmp / "saver.ini", std::string("[Ver1]\nKey=") + c.text + "\n");
    EXPECT_EQ(c.value, GetPrivateProfileIntW(L"Ver1", L"Key", 77, ini)) << c.text;
  }
}

TEST_F(Profile, WritesReplaceAddAndDeleteKeepingEverythingElse) {
  WriteBytes(tmp / "saver.ini", "; kept\n[Ver1]\nMute=1\n\n[Other]\nx=y\n[other]\nz=1\n");
  // The match ignores case, but the line keeps its own spelling (Mute, not MUTE). A new key goes
  // after the section's last key, before the blank line; a new section goes at the end of the
  // file.
  EXPECT_TRUE(WritePrivateProfileStringW(L"ver1", L"MUTE", L"0", ini));
  EXPECT_TRUE(WritePrivateProfileStringW(L"Ver1", L"\u8868\u793A\u65B9\u6CD5_a", L"1", ini));
  EXPECT_TRUE(WritePrivateProfileStringW(L"New", L"k", L"v", ini));
  EXPECT_EQ(
      "; kept\n[Ver1]\nMute=0\n\xE8\xA1\xA8\xE7\xA4\xBA\xE6\x96\xB9\xE6\xB3\x95_a=1\n\n[Other]\nx=y\n[other]\nz=1\n[New]\nk=v\n",
      ReadBytes(tmp / "saver.ini"));

  // A null value deletes the key's line; the blank line before [Other] stays.
  EXPECT_TRUE(WritePrivateProfileStringW(L"Ver1", L"Mute", nullptr, ini));
  // A null key deletes the whole section. Both [Other] and [other] go, along with their lines.
  EXPECT_TRUE(WritePrivateProfileStringW(L"Other", nullptr, nullptr, ini));
  EXPECT_EQ("; kept\n[Ver1]\n\xE8\xA1\xA8\xE7\xA4\xBA\xE6\x96\xB9\xE6\xB3\x95_a=1\n\n[New]\nk=v\n",
            ReadBytes(tmp / "saver.ini"));
}

// A value written reads back as written, and every other line keeps its bytes and line end.
TEST_F(Profile, WritesReadBackAndKeepEveryOtherLine) {
  // Each case writes Pos=-42, or deletes Pos, and checks both the value read back and the exact
  // bytes. An added line copies the line end of the line before it, or uses LF when there is none.
  // A last line without an end gets one before anything follows it. A replaced value keeps its
  // line's own end, or the lack of one. Values with edge blanks or outer quotes are wrapped in
  // quotes so a read gives them back.
  const struct {
    const char* name;
    const char* before;
    const wchar_t* value;  // null deletes the key
    const char* after;
  } cases[] = {
      {"two marks and junk (fuzz finding)",
       "\xEF\xBB\xBF\xEF\xBB\xBF[ver1]\r\nInit]\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A"
       "aler1]\r\nI",
       L"-42",
       "\xEF\xBB\xBF\xEF\xBB\xBF[ver1]\r\nInit]\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A"
       "aler1]\r\nI\r\nPos=-42\r\n"},
      {"one mark, CRLF", "\xEF\xBB\xBF[Ver1]\r\nPos=1\r\nMute=0\r\n", L"-42",
       "\xEF\xBB\xBF[Ver1]\r\nPos=-42\r\nMute=0\r\n"},
      {"lone CR", "[Ver1]\rMute=1\rPos=3\r", L"-42", "[Ver1]\rMute=1\rPos=-42\r"},
      {"mixed ends, no final end", "[Other]\r\nx=1\r[Ver1]\nPos=3", L"-42", "[Other]\r\nx=1\r[Ver1]\nPos=-42"},
      {"new key after a last line without end", "[Ver1]\r\nMute=1", L"-42", "[Ver1]\r\nMute=1\r\nPos=-42\r\n"},
      {"new section after a last line without end", "; c\r\n[Other]\r\nx=1", L"-42",
       "; c\r\n[Other]\r\nx=1\r\n[Ver1]\r\nPos=-42\r\n"},
      {"only a mark", "\xEF\xBB\xBF", L"-42", "\xEF\xBB\xBF[Ver1]\nPos=-42\n"},
      {"duplicates: the first is read and written", "[Ver1]\nPos=1\nPos=2\n[ver1]\nPos=3\n", L"-42",
       "[Ver1]\nPos=-42\nPos=2\n[ver1]\nPos=3\n"},
      {"case and blanks around names", "[ VER1 ]\n  pos =  7  \n", L"-42", "[ VER1 ]\n  pos =  -42\n"},
      {"new key before the section's blank lines", "[Ver1]\n\x8A\x8A junk\n\n\n[Other]\n", L"-42",
       "[Ver1]\n\x8A\x8A junk\nPos=-42\n\n\n[Other]\n"},
      {"lone CR before an empty LF line (fuzz finding)", "[Ver1]\rMute=1\r\n\n", L"-42",
       "[Ver1]\rMute=1\r\nPos=-42\r\n\n"},
      {"a key outside any section is not the key", "Pos=5\n[Ver1]\n", L"-42", "Pos=5\n[Ver1]\nPos=-42\n"},
      {"blanks around the value are kept by quotes", "[Ver1]\nPos=1\n", L" a b\t", "[Ver1]\nPos=\" a b\t\"\n"},
      {"a quoted value keeps its quotes", "[Ver1]\nPos=1\n", L"\"q\"", "[Ver1]\nPos=\"\"q\"\"\n"},
      {"empty value", "[Ver1]\nPos=1\n", L"", "[Ver1]\nPos=\n"},
      {"wide text", "[Ver1]\n", L"/home/\u52D5\u753B=1", "[Ver1]\nPos=/home/\xE5\x8B\x95\xE7\x94\xBB=1\n"},
      {"delete takes every copy in the section read", "[Ver1]\nPos=1\nx=2\r\npos=3\n[Ver1]\nPos=4\n", nullptr,
       "[Ver1]\nx=2\r\n[Ver1]\nPos=4\n"},
  };
  // The read-back default is d, so after a delete it must return d.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(tmp / "saver.ini", c.before);
    EXPECT_TRUE(WritePrivateProfileStringW(L"Ver1", L"Pos", c.value, ini));
    EXPECT_EQ(CString(c.value ? c.value : L"d"), ReadPrivateProfileString(L"Ver1", L"Pos", L"d", ini));
    EXPECT_EQ(c.after, ReadBytes(tmp / "saver.ini"));
  }
}

// Names and values that could not be read back as given are refused and the file is kept.
TEST_F(Profile, RefusesWhatWouldNotReadBack) {
  // Refused writes include a CR or LF anywhere, =, ; or [ in a key, and ] or LF in a section.
  // Values holding lone surrogate code units are refused too. In every case the file keeps its
  // bytes.
  const struct {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
  } cases[] = {
      {L"Ver1", L"Pos", L"a\nb"},          {L"Ver1", L"Pos", L"a\rb"},        {L"Ver1", L"a=b", L"1"},
      {L"Ver1", L";c", L"1"},              {L"Ver1", L"[x]", L"1"},           {L"a]b", L"Pos", L"1"},
      {L"a\nb", L"Pos", L"1"},             {L"a\nb", nullptr, nullptr},       {L"Ver1", L"Pos", L"\xDCC3\xDCA9"},
      {L"Ver1", L"Pos", L"\xD800"},
  };
  const std::string old = "[Ver1]\nPos=1\n";
  for (const auto& c : cases) {
    WriteBytes(tmp / "saver.ini", old);
    EXPECT_FALSE(WritePrivateProfileStringW(c.section, c.key, c.value, ini)) << testing::PrintToString(c.value);
    EXPECT_EQ(old, ReadBytes(tmp / "saver.ini"));
  }
}

// A new file holds just the header and key with LF ends. It is group-readable and is the only
// entry in the folder.
TEST_F(Profile, WritingCreatesTheFileWithOrdinaryPermissions) {
  EXPECT_TRUE(WritePrivateProfileStringW(L"Ver1", L"Pos", L"-5", ini));
  EXPECT_EQ("[Ver1]\nPos=-5\n", ReadBytes(tmp / "saver.ini"));
  struct stat st;
  ASSERT_EQ(0, stat((tmp / "saver.ini").c_str(), &st));
  EXPECT_NE(0u, st.st_mode & S_IRGRP & ~static_cast<mode_t>(0)) << "not left as a private temporary file";
  EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(tmp.path()), {}));
}

TEST_F(Profile, FailedWritesLeaveTheOldFileAndReportFailure) {
  // Writing into a missing folder, or through a path that goes through a plain file, fails without
  // creating anything.
  EXPECT_FALSE(WritePrivateProfileStringW(L"Ver1", L"Mute", L"0", tmp.wide("missing/saver.ini")));
  EXPECT_FALSE(std::filesystem::exists(tmp / "missing"));
  WriteBytes(tmp / "file", "x");
  EXPECT_FALSE(WritePrivateProfileStringW(L"Ver1", L"Mute", L"0", tmp.wide("file/saver.ini")));
  EXPECT_EQ("x", ReadBytes(tmp / "file"));

  const std::string old = "[Ver1]\nMute=1\n";
  WriteBytes(tmp / "saver.ini", old);
  {
    // The block keeps fullDisk in force for this one write only. Afterwards the old file is intact
    // and the folder holds just it and the file named file, 2 entries.
    FileSizeLimit fullDisk(8);
    EXPECT_FALSE(WritePrivateProfileStringW(L"Ver1", L"InitialDir", L"/a/long/enough/folder", ini));
  }
  EXPECT_EQ(old, ReadBytes(tmp / "saver.ini"));
  EXPECT_EQ(2u, std::distance(std::filesystem::directory_iterator(tmp.path()), {}));

  // The part runs as a non-root user so the permission changes actually bind.
  AsOrdinaryUser(tmp.path(), [&] {
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(WritePrivateProfileStringW(L"Ver1", L"Mute", L"0", ini));
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(old, ReadBytes(tmp / "saver.ini"));
    EXPECT_EQ(2u, std::distance(std::filesystem::directory_iterator(tmp.path()), {}));

    // An existing file that cannot be read is not replaced by one holding only the new key.
    std::filesystem::permissions(tmp / "saver.ini", std::filesystem::perms::none);
    // The file cannot be read, so the write fails instead of replacing the file with one holding
    // only Mute.
    EXPECT_FALSE(WritePrivateProfileStringW(L"Ver1", L"Mute", L"0", ini));
    std::filesystem::permissions(tmp / "saver.ini", std::filesystem::perms::owner_read);
    EXPECT_EQ(old, ReadBytes(tmp / "saver.ini"));
  });
}

// A batch reads the file once and stores its writes as one change when it ends, on the file as
// it is then: a key another writer stored meanwhile stays.
TEST_F(Profile, ABatchReadsOnceAndStoresItsWritesTogether) {
  WriteBytes(tmp / "saver.ini", "[Ver1]\nMute=1\nPos=5\n");
  {
    ProfileBatch batch(ini);
    // Once the batch has read the file, a change made on disk is not seen by its later reads, so
    // Pos still reads 5.
    EXPECT_EQ(1u, GetPrivateProfileIntW(L"Ver1", L"Mute", 7, ini));
    WriteBytes(tmp / "saver.ini", "[Ver1]\nMute=2\nPos=6\n");  // not seen: the batch has its reading
    EXPECT_EQ(5u, GetPrivateProfileIntW(L"Ver1", L"Pos", 7, ini));
    EXPECT_TRUE(WritePrivateProfileStringW(L"Ver1", L"CurrentFileName", L"/m/a.mp4", ini));
    EXPECT_TRUE(WritePrivateProfileStringW(L"Ver1", L"Pos", L"42", ini));
    // A refused write inside a batch returns false at once and is never stored.
    EXPECT_FALSE(WritePrivateProfileStringW(L"Ver1", L"Bad", L"a\nb", ini));
    EXPECT_EQ(42u, GetPrivateProfileIntW(L"Ver1", L"Pos", 7, ini)) << "the batch reads its own writes";
    // Another thread is outside the batch: its write is stored at once.
    std::thread([&] { EXPECT_TRUE(WritePrivateProfileStringW(L"Ver1", L"Shuffle", L"0", ini)); }).join();
    // The batch's own writes have not reached the file yet; only the other thread's Shuffle has.
    EXPECT_EQ("[Ver1]\nMute=2\nPos=6\nShuffle=0\n", ReadBytes(tmp / "saver.ini"));
  }
  // At the end, the batch's keys are applied to the file as it is then. Mute=2 and Shuffle=0 stay,
  // Pos is replaced in place, and the new CurrentFileName goes after the last key.
  EXPECT_EQ("[Ver1]\nMute=2\nPos=42\nShuffle=0\nCurrentFileName=/m/a.mp4\n", ReadBytes(tmp / "saver.ini"));
}

// A batch that cannot be stored (its folder cannot be written) says so through Commit: the
// writes inside it were only accepted. The file stays whole, and a batch inside it leaves the
// answer to the outer one.
TEST_F(Profile, ABatchThatCannotBeStoredSaysSoAndLeavesTheFileWhole) {
  const std::string old = "[Ver1]\nCurrentFileName=/m/a.mp4\nPos=5\n";
  WriteBytes(tmp / "saver.ini", old);
  // Inside the part the folder is read-only, so storing the batch must fail.
  AsOrdinaryUser(tmp.path(), [&] {
    namespace fs = std::filesystem;
    fs::permissions(tmp.path(), fs::perms::owner_read | fs::perms::owner_exec);
    {
      ProfileBatch batch(ini);
      EXPECT_TRUE(WritePrivateProfileStringW(L"Ver1", L"CurrentFileName", L"/m/b.mp4", ini)) << "accepted";
      EXPECT_TRUE(WritePrivateProfileStringW(L"Ver1", L"Pos", L"42", ini));
      {
        // A nested batch for the same file leaves storing to the outer one: its Commit returns
        // true, and its write waits for the outer store.
        ProfileBatch inner(ini);
        EXPECT_TRUE(WritePrivateProfileStringW(L"Ver1", L"Mute", L"1", ini));
        EXPECT_TRUE(inner.Commit()) << "stored with the outer batch, which answers";
      }
      // The outer Commit attempts the store and reports the failure, since each write inside
      // returned TRUE.
      EXPECT_FALSE(batch.Commit());
    }
    fs::permissions(tmp.path(), fs::perms::owner_all);
    EXPECT_EQ(old, ReadBytes(tmp / "saver.ini"));
    EXPECT_EQ(1u, std::distance(fs::directory_iterator(tmp.path()), {})) << "nothing left beside it";

    // Once the folder can be written, a batch's Commit stores it, and the end stores nothing twice.
    {
      ProfileBatch batch(ini);
      EXPECT_TRUE(WritePrivateProfileStringW(L"Ver1", L"Pos", L"42", ini));
      // Commit stores at once. The file is then overwritten by hand, and because the batch's end
      // stores nothing again, the hand-written bytes remain.
      EXPECT_TRUE(batch.Commit());
      EXPECT_EQ("[Ver1]\nCurrentFileName=/m/a.mp4\nPos=42\n", ReadBytes(tmp / "saver.ini"));
      WriteBytes(tmp / "saver.ini", old);
    }
    EXPECT_EQ(old, ReadBytes(tmp / "saver.ini"));
  });
}

// Two processes write at once, many times: a dialog-style setting of their own each round and
// a resume point (name and position as one batch). No key is lost and every stored name goes
// with its own position.
TEST_F(Profile, TwoProcessesWritingAtOnceLoseNoKeyAndNeverMixAResumePoint) {
  // Each round, a child writes its own KeyA<i> or KeyB<i> outside any batch, then the name and
  // position as one batch, then reads both in one batch. movie.substr(3) is A or B. A name whose
  // number differs from Pos means the pair was mixed, and the child exits with 3.
  constexpr int kRounds = 150;
  pid_t children[2];
  for (int who = 0; who < 2; ++who) {
    children[who] = fork();
    ASSERT_GE(children[who], 0);
    if (children[who] != 0) continue;
    const std::wstring movie = who == 0 ? L"/m/A" : L"/m/B";
    for (int i = 0; i < kRounds; ++i) {
      const std::wstring round = std::to_wstring(i);
      WritePrivateProfileStringW(L"Ver1", (L"Key" + movie.substr(3) + round).c_str(), round.c_str(), ini);
      {
        ProfileBatch batch(ini);
        WritePrivateProfileStringW(L"Ver1", L"CurrentFileName", (movie + round).c_str(), ini);
        WritePrivateProfileStringW(L"Ver1", L"Pos", round.c_str(), ini);
      }
      ProfileBatch look(ini);  // one reading of both
      const std::wstring name = ReadPrivateProfileString(L"Ver1", L"CurrentFileName", L"", ini).str();
      const std::wstring pos = std::to_wstring(GetPrivateProfileIntW(L"Ver1", L"Pos", -1, ini));
      // The batch named look holds one reading, so name and Pos come from the same file state.
      if (name != L"/m/A" + pos && name != L"/m/B" + pos) _exit(3);
    }
    _exit(0);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // Each child must exit 0. A failed lock or write that ends the child early shows up here as
    // well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a name stored with another's position";
  }
  // Every per-round key of both children must hold its round number, so neither process overwrote
  // the other's keys with an older copy of the file.
  for (const wchar_t* who : {L"A", L"B"}) {
    for (int i = 0; i < kRounds; ++i) {
      const std::wstring key = L"Key" + std::wstring(who) + std::to_wstring(i);
      EXPECT_EQ(static_cast<UINT>(i), GetPrivateProfileIntW(L"Ver1", key.c_str(), -1, ini)) << "lost " << key;
    }
  }
  // The last pair stored must still match: the name ends in the number held in Pos.
  const CString name = ReadPrivateProfileString(L"Ver1", L"CurrentFileName", L"", ini);
  const UINT pos = GetPrivateProfileIntW(L"Ver1", L"Pos", -1, ini);
  EXPECT_TRUE(name == L"/m/A" + std::to_wstring(pos) || name == L"/m/B" + std::to_wstring(pos))
      << name.str().size() << " with Pos " << pos;
  // Only the INI file is left, so nothing the writers used beside it remains.
  EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(tmp.path()), {})) << "only the INI file is left";
}

}  // namespace
