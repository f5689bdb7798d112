/*
 * Tests process-level helpers: building the wide command line from argv, choosing a private
 * runtime folder, turning the session bus off when none answers, and movable global memory blocks.
 * The runtime-folder and bus tests change XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS for each
 * case, then restore the values found before them. The bus cases start a real dbus-daemon through
 * BusDaemon and stop it with SIGSTOP to get a bus that accepts connections but never replies.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "globalmem.h"
#include "processenv.h"

namespace {

// A token is quoted only when it is empty or holds a space or tab. An embedded quote is copied as
// it is, and UTF-8 arguments become wide characters.
TEST(CommandLineFromArgs, QuotesTokensWithWhiteSpaceOrNothing) {
  const struct {
    std::vector<const char*> argv;
    const wchar_t* line;
  } cases[] = {
      {{"/opt/ov/saver"}, L"/opt/ov/saver"},
      {{"/opt/my saver/saver", "/s"}, L"\"/opt/my saver/saver\" /s"},
      {{"saver", "/p", "4660"}, L"saver /p 4660"},
      {{"saver", ""}, L"saver \"\""},
      {{"saver", "a\tb"}, L"saver \"a\tb\""},
      {{"saver", "ab\"cd"}, L"saver ab\"cd"},
      {{"/\xE5\x8B\x95\xE7\x94\xBB/saver", "/c:12"}, L"/\u52D5\u753B/saver /c:12"},
  };
  // Each call replaces the command line, so GetCommandLineW shows only the latest one.
  for (const auto& c : cases) {
    std::vector<char*> argv;
    for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
    SetCommandLineFromArgs(static_cast<int>(argv.size()), argv.data());
    EXPECT_STREQ(c.line, GetCommandLineW());
  }
}

// The own folder is runtime-<euid> under the base. It is used when it is missing or is a real
// folder of this user, even one too open. A symlink, a file or a folder owned by someone else
// leads to a fresh folder whose name starts with the own name and a dash. Either way the result is
// a 0700 folder owned by the user.
TEST(RuntimeDirectory, PrivateFolderOfTheUserOrAFreshOne) {
  namespace fs = std::filesystem;
  const std::string own = "runtime-" + std::to_string(geteuid());
  const struct {
    const char* what;
    std::function<void(const fs::path& base)> setUp;
    bool usesOwn;
  } cases[] = {
      {"none yet", [](const fs::path&) {}, true},
      {"ours, too open", [&](const fs::path& base) { mkdir((base / own).c_str(), 0755); }, true},
      {"a link to a folder elsewhere",
       [&](const fs::path& base) {
         fs::create_directory(base / "elsewhere");
         fs::permissions(base / "elsewhere", fs::perms(0755));
         fs::create_directory_symlink(base / "elsewhere", base / own);
       },
       false},
      {"a file", [&](const fs::path& base) { WriteBytes(base / own, "x"); }, false},
      {"someone else's",
       [&](const fs::path& base) {
         mkdir((base / own).c_str(), 0700);
         // Only the superuser can give a folder away; as anyone else it stays ours.
         if (geteuid() == 0 && chown((base / own).c_str(), 65534, 65534) != 0) FAIL();
       },
       geteuid() != 0},
  };
  // The environment is shared by the whole process, so the current value is saved here and
  // restored after the loop.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir base;
    c.setUp(base.path());
    // The variable is unset so ProvideRuntimeDirectory has to choose a folder itself.
    unsetenv("XDG_RUNTIME_DIR");
    ProvideRuntimeDirectory(base.path().c_str());
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(nullptr, dir);
    if (c.usesOwn) {
      EXPECT_EQ((base / own).string(), dir);
    } else {
      // rfind(x, 0) == 0 checks that dir starts with the own folder's name followed by a dash.
      EXPECT_EQ(0u, std::string(dir).rfind((base / own).string() + "-", 0)) << dir;
    }
    // lstat, not stat, so a symlink handed back as the folder would fail the S_ISDIR check.
    struct stat st {};
    ASSERT_EQ(0, lstat(dir, &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(geteuid(), st.st_uid);
    EXPECT_EQ(0700u, st.st_mode & 07777);
    // The symlink's target keeps its 0755 mode, which shows the 0700 mode was not applied through
    // the link.
    if (fs::exists(base / "elsewhere")) {
      EXPECT_EQ(fs::perms(0755), fs::status(base / "elsewhere").permissions());
    }

    // A folder the session already gave is kept as it is.
    setenv("XDG_RUNTIME_DIR", "/given", 1);
    ProvideRuntimeDirectory(base.path().c_str());
    EXPECT_STREQ("/given", std::getenv("XDG_RUNTIME_DIR"));
  }
  if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}

// A real bus daemon listening at an address, ended (or woken first) with the object; stopped
// (SIGSTOP) it is a bus that accepts connections and never answers.
class BusDaemon {
 public:
  // Spawns dbus-daemon from PATH at the given address. It then polls up to 200 times, 10 ms apart
  // (about 2 s), until the socket file appears. With no file to wait for, as with an abstract
  // address, it polls until the bus answers instead. A failed spawn leaves pid_ at -1.
  BusDaemon(const std::string& address, const std::filesystem::path& socketToWaitFor) {
    const std::string option = "--address=" + address;
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", option.c_str(), nullptr};
    if (posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
      if (socketToWaitFor.empty() ? Listening(address) : std::filesystem::exists(socketToWaitFor)) break;
      usleep(10000);
    }
  }
  // SIGCONT comes first because a stopped process does not act on SIGTERM until it is resumed.
  // waitpid then reaps it so no zombie remains.
  ~BusDaemon() {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return pid_ > 0; }
  // A stopped daemon keeps its socket, so connects succeed but requests get no reply.
  void Stop() { kill(pid_, SIGSTOP); }

 private:
  // Readiness is judged by SessionBusAnswers itself, given 100 as its limit.
  static bool Listening(const std::string& address) { return SessionBusAnswers(address.c_str(), 100); }
  pid_t pid_ = -1;
};

// An address whose bus answers, or whose transport is not probed, is left as it is; otherwise it
// becomes "disabled:". An absent or empty address is checked against the runtime folder's bus. If
// that bus answers, the variable is left as it was, unset or empty.
TEST(SessionBus, TurnedOffWhenTheSessionHasNoneOrItDoesNotAnswer) {
  namespace fs = std::filesystem;
  enum Bus { kNothing, kAnswering, kStopped, kFile, kAbstract };
  const struct {
    const char* what;
    const char* address;  // null: unset; "@" stands for the runtime folder's bus
    Bus atRuntimeBus;
    const char* expected;  // null: unset; "@" as above
  } cases[] = {
      {"an address of a bus that answers", "unix:path=@", kAnswering, "unix:path=@"},
      {"an address of a stopped bus", "unix:path=@", kStopped, "disabled:"},
      {"an address where no bus listens", "unix:path=@", kNothing, "disabled:"},
      {"one of two addresses answers", "unix:path=/nonexistent/bus;unix:path=@", kAnswering,
       "unix:path=/nonexistent/bus;unix:path=@"},
      {"an abstract address that answers", "unix:abstract=@", kAbstract, "unix:abstract=@"},
      {"a transport not probed", "tcp:host=localhost,port=1", kNothing, "tcp:host=localhost,port=1"},
      {"the runtime folder's bus answers", nullptr, kAnswering, nullptr},
      {"the runtime folder's bus is stopped", nullptr, kStopped, "disabled:"},
      {"an empty address, the runtime folder's bus", "", kAnswering, ""},
      {"no bus at all", nullptr, kNothing, "disabled:"},
      {"an empty address and no bus", "", kNothing, "disabled:"},
      {"a file where the bus would be", nullptr, kFile, "disabled:"},
  };
  // save and restore keep whether a variable was set at all, not just its text, because unset and
  // empty are separate cases here.
  const auto save = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else unsetenv(name);
  };
  // Replaces every @ with where, the runtime bus path or, for abstract addresses, the name built
  // below.
  const auto replace = [](std::string text, const std::string& with) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, with);
    return text;
  };
  const auto savedAddress = save("DBUS_SESSION_BUS_ADDRESS");
  const auto savedRuntime = save("XDG_RUNTIME_DIR");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir runtime;
    const fs::path bus = runtime.path() / "bus";
    // An abstract socket has no file, so its name is the runtime folder's path with -abstract
    // added, which is unique per case.
    const std::string where = c.atRuntimeBus == kAbstract ? runtime.path().string() + "-abstract" : bus.string();
    std::optional<BusDaemon> daemon;
    if (c.atRuntimeBus == kAnswering || c.atRuntimeBus == kStopped) {
      daemon.emplace("unix:path=" + bus.string(), bus);
    } else if (c.atRuntimeBus == kAbstract) {
      daemon.emplace("unix:abstract=" + where, fs::path());
    } else if (c.atRuntimeBus == kFile) {
      WriteBytes(bus, "x");
    }
    // A daemon that failed to start fails the case instead of passing as a missing bus.
    if (daemon) {
      ASSERT_TRUE(daemon->Started()) << "dbus-daemon (package dbus-daemon) did not start";
      if (c.atRuntimeBus == kStopped) daemon->Stop();
    }
    // Each case gets its own runtime folder, so it can only find its own bus.
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    if (c.address) setenv("DBUS_SESSION_BUS_ADDRESS", replace(c.address, where).c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");

    KeepSessionBusOffWithoutSession();
    const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (c.expected) {
      ASSERT_NE(nullptr, now);
      EXPECT_EQ(replace(c.expected, where), now);
    } else {
      EXPECT_EQ(nullptr, now);
    }
  }
  restore("DBUS_SESSION_BUS_ADDRESS", savedAddress);
  restore("XDG_RUNTIME_DIR", savedRuntime);
}

// GMEM_ZEROINIT gives 14 zeroed bytes. Locks are counted: a second lock returns the same pointer,
// and GlobalUnlock returns TRUE while a lock remains and FALSE once none is left. GlobalFree
// returns null on success.
TEST(GlobalMemory, BlocksAreZeroedLockedAndFreed) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 14);
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(14u, GlobalSize(block));
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  ASSERT_NE(nullptr, bytes);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(0, bytes[i]);
  std::memcpy(bytes, "name", 5);
  EXPECT_EQ(bytes, GlobalLock(block));
  EXPECT_TRUE(GlobalUnlock(block));   // still locked once
  EXPECT_FALSE(GlobalUnlock(block));  // now unlocked
  EXPECT_FALSE(GlobalUnlock(block));  // not locked at all
  EXPECT_EQ(nullptr, GlobalFree(block));

  // What is not a block is refused, not freed.
  alignas(std::max_align_t) unsigned char notABlock[64] = {};
  // An ordinary aligned buffer is not a block: GlobalLock gives null, and GlobalFree hands the
  // pointer back instead of freeing it. GlobalFree(nullptr) returns null.
  EXPECT_EQ(nullptr, GlobalLock(notABlock));
  EXPECT_EQ(static_cast<HGLOBAL>(notABlock), GlobalFree(notABlock));
  EXPECT_EQ(nullptr, GlobalFree(nullptr));
}

}  // namespace
