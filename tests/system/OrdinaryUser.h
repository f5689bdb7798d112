// Runs part of a test as an ordinary user. Permissions do not bind the superuser, so under root
// the part runs in a child process as the user nobody, owning the test's folder; its failures
// are reported there and fail the test here.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

inline void AsOrdinaryUser(const std::filesystem::path& folder, const std::function<void()>& part) {
  if (geteuid() != 0) {
    part();
    return;
  }
  const passwd* nobody = getpwnam("nobody");
  const uid_t uid = nobody ? nobody->pw_uid : 65534;
  const gid_t gid = nobody ? nobody->pw_gid : 65534;
  const auto handOver = [&folder](uid_t u, gid_t g) {
    ASSERT_EQ(0, lchown(folder.c_str(), u, g));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      ASSERT_EQ(0, lchown(entry.path().c_str(), u, g)) << entry.path();
  };
  handOver(uid, gid);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  ASSERT_LE(0, child);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(3);
    part();
    std::fflush(stdout);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = -1;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  handOver(0, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the part run as user " << uid << " failed (wait status " << status << ")";
}
