// A small file system that tests can fill up: a tmpfs mounted in a forked
// child that has a mount namespace of its own (a user namespace as well when
// not root), so the mount vanishes with the child. The body runs in the
// child with GoogleTest's checks; the parent reports what the child found.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ForkChild.h"

namespace SmallDisk {

inline bool WriteText(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A mount namespace of the calling (single-threaded) process's own.
inline bool OwnMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const std::string uid = std::to_string(::geteuid());
    const std::string gid = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteText("/proc/self/setgroups", "deny");
    if (!WriteText("/proc/self/uid_map", "0 " + uid + " 1\n")) return false;
    if (!WriteText("/proc/self/gid_map", "0 " + gid + " 1\n")) return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Takes every free block of the file system that holds the folder.
inline void Fill(const std::string& folder) {
  int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  char block[4096] = {};
  for (size_t size = sizeof(block); size > 0; size /= 2) {
    while (::write(fd, block, size) == static_cast<ssize_t>(size)) {
    }
  }
  ::close(fd);
}

// Mounts a tmpfs of the given size over the folder and runs body() there in
// a child. The test is skipped when no tmpfs can be mounted.
template <class Fn>
void Run(const std::string& folder, size_t bytes, Fn body) {
  ForkChildResult r = RunInForkedChild([&](int fd) {
    const std::string options = "size=" + std::to_string(bytes);
    if (!OwnMountNamespace() || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      (void)!::write(fd, "S", 1);
      return;
    }
    body();
    (void)!::write(fd, ::testing::Test::HasFailure() ? "F" : "P", 1);
  });
  if (r.output == "S") GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(r.output, "P") << "the checks made on the small disk failed (see above)";
}

}  // namespace SmallDisk
