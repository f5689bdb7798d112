/*
 * Checks the user-folder helpers against the real environment and file system: where the config
 * folder is taken from, creating nested folders, and copying a file only when its target is
 * absent. ScopedEnv changes HOME and XDG_CONFIG_HOME for one scope and puts back their earlier
 * values, so cases don't leak into each other or into later tests. The folder and copy tests each
 * work inside their own TempDir.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "TempDir.h"
#include "userfolders.h"

namespace {

// Sets an environment variable (or unsets it for nullopt) for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The earlier value is copied into a string now, because a later setenv may overwrite the
    // buffer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Copies are deleted so the earlier value is put back only once.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Kept as a pointer, not copied, so the name passed in must outlive the object; string literals
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserFolders, ConfigFolderFollowsXdgConfigHomeOnlyWhenAbsolute) {
  struct Case {
    std::optional<std::string> xdg;
    const wchar_t* expected;
  };
  // A trailing "//" is expected to be dropped, while an empty, relative or unset value falls back
  // to HOME plus "/.config".
  const Case cases[] = {
      {"/srv/conf", L"/srv/conf"},
      {"/srv/conf//", L"/srv/conf"},
      {"", L"/home/u/.config"},
      {"relative/conf", L"/home/u/.config"},
      {std::nullopt, L"/home/u/.config"},
  };
  ScopedEnv home("HOME", "/home/u");
  for (const Case& c : cases) {
    // Declared inside the loop so each case's value is undone before the next case sets its own.
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(CString(c.expected), GetUserConfigFolder()) << c.xdg.value_or("(unset)");
  }
  // Without HOME the user database names the home folder.
  ScopedEnv noHome("HOME", "");
  // HOME is set to an empty string, not unset, and XDG_CONFIG_HOME is unset, so the expected
  // folder comes from the user's passwd entry.
  ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(nullptr, user);
  EXPECT_EQ(CString(Utf8ToWide(std::string(user->pw_dir) + "/.config")), GetUserConfigFolder());
}

TEST(UserFolders, CreatesNestedFoldersAndRefusesAFileInTheWay) {
  TempDir tmp;
  EXPECT_TRUE(CreateFolderTree(tmp.wide("a/b/c")));
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "a/b/c"));
  // A tree that already exists still counts as success.
  EXPECT_TRUE(CreateFolderTree(tmp.wide("a/b/c")));  // already there
  WriteBytes(tmp / "file", "x");
  // A regular file at the path, or in the middle of it, makes creation fail.
  EXPECT_FALSE(CreateFolderTree(tmp.wide("file")));
  EXPECT_FALSE(CreateFolderTree(tmp.wide("file/sub")));
}

TEST(UserFolders, CopyNeverReplacesAFileAndLeavesNoTemporaryFile) {
  TempDir tmp;
  WriteBytes(tmp / "source", "defaults");
  EXPECT_TRUE(CopyFileIfAbsent(tmp.wide("source"), tmp.wide("copy")));
  EXPECT_EQ("defaults", ReadBytes(tmp / "copy"));

  WriteBytes(tmp / "mine", "user's own");
  EXPECT_FALSE(CopyFileIfAbsent(tmp.wide("source"), tmp.wide("mine")));
  EXPECT_EQ("user's own", ReadBytes(tmp / "mine"));

  EXPECT_FALSE(CopyFileIfAbsent(tmp.wide("absent"), tmp.wide("other")));
  EXPECT_FALSE(std::filesystem::exists(tmp / "other"));
  EXPECT_FALSE(CopyFileIfAbsent(tmp.wide("source"), tmp.wide("no-such-folder/copy")));

  // Three entries means the failed copies left nothing behind, not even a partial file.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(tmp.path())) ++entries;
  EXPECT_EQ(3u, entries);  // source, copy, mine
}

}  // namespace
