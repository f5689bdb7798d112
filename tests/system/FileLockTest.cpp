#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TempDir.h"
#include "filelock.h"

namespace {

// Two processes each add 1 to a number in a file, many times, reading and writing it under
// the lock: no addition is lost, and the lock file goes with the last holder.
TEST(FileLock, MakesEachReadChangeWriteExclusiveBetweenProcesses) {
  TempDir tmp;
  const std::string counter = (tmp / "counter").string();
  WriteBytes(counter, "0");
  constexpr int kRounds = 300;
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < kRounds; ++i) {
        FileLock lock(counter);
        if (!lock.held()) _exit(2);
        const int n = std::atoi(ReadBytes(counter).c_str());  // a torn read shows as a lost addition
        usleep(50);  // a wider window for a second writer
        WriteBytes(counter, std::to_string(n + 1));
      }
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child could not take the lock";
  }
  EXPECT_EQ(std::to_string(2 * kRounds), ReadBytes(counter));
  EXPECT_FALSE(std::filesystem::exists(tmp / ".counter.lock"));
}

}  // namespace
