// Telling a chroot on the kernel's own mount tables, without the first
// process's root (which a normal user can't look at): in new mount and
// process namespaces of the test's own (under a user namespace for a normal
// user), whose first process is the test's, chroots into a folder that is a
// mount point of its own and into a plain folder, each with a /proc of the
// namespace's. Skipped where such namespaces can't be made (in a chroot, a
// container that forbids them).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "system/chroot_check.h"
#include "temp_dir.h"

namespace {

using lumenpane::test::TempDir;

bool WriteAll(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// What a child in a chroot into `root` is told, by the mount tables alone:
// 1 in a chroot, 0 not, 2 when it could not get there.
int ToldInChroot(const std::string& root) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(root.c_str()) != 0 || ::chroot(".") != 0) ::_exit(2);
    ::_exit(InChroot("/nowhere") ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 2;
  return WEXITSTATUS(status);
}

// The first process of the new namespaces: the answers outside any chroot,
// in the mount point's and in the plain folder's, as bits of its exit code
// (1, 2, 4); 8 and the step on `report` where one could not be made.
[[noreturn]] void FirstProcess(const std::string& scratch, int report) {
  const auto failed = [&](const char* step) {
    const std::string why = std::string(step) + ": " + std::strerror(errno);
    (void)!::write(report, why.data(), why.size());
    ::_exit(8);
  };
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    failed("make the mounts private");
  if (::mount("proc", "/proc", "proc", 0, nullptr) != 0) failed("mount the namespace's /proc");
  if (::mount("tmpfs", scratch.c_str(), "tmpfs", 0, "mode=0755") != 0) failed("mount a tmpfs");
  const std::string mount_point = scratch + "/mount-point", plain = scratch + "/plain";
  for (const std::string& root : {mount_point, plain}) {
    if (::mkdir(root.c_str(), 0755) != 0) failed("make a root folder");
    if (root == mount_point && ::mount(root.c_str(), root.c_str(), nullptr, MS_BIND, nullptr) != 0)
      failed("bind the folder onto itself");
    if (::mkdir((root + "/proc").c_str(), 0755) != 0) failed("make /proc in it");
    if (::mount("proc", (root + "/proc").c_str(), "proc", 0, nullptr) != 0)
      failed("mount /proc in it");
  }
  const int in_mount_point = ToldInChroot(mount_point), in_plain = ToldInChroot(plain);
  if (in_mount_point == 2 || in_plain == 2) failed("chroot");
  ::_exit((InChroot("/nowhere") ? 1 : 0) | in_mount_point << 1 | in_plain << 2);
}

TEST(InChroot, TheKernelsMountTablesTellAChrootOfAMountPointAndOfAPlainFolder) {
  TempDir dir;
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const pid_t child = ::fork();
  if (child == 0) {
    if (uid != 0) {
      if (::unshare(CLONE_NEWUSER) != 0) ::_exit(9);
      if (!WriteAll("/proc/self/setgroups", "deny") ||
          !WriteAll("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
          !WriteAll("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
        ::_exit(9);
    }
    if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) ::_exit(9);
    const pid_t first = ::fork();
    if (first == 0) FirstProcess(dir.path().string(), report[1]);
    int status = 0;
    if (first < 0 || ::waitpid(first, &status, 0) != first || !WIFEXITED(status)) ::_exit(8);
    ::_exit(WEXITSTATUS(status));
  }
  ::close(report[1]);
  std::string why;
  char chunk[256];
  for (ssize_t got; (got = ::read(report[0], chunk, sizeof chunk)) > 0;)
    why.append(chunk, static_cast<std::size_t>(got));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const int told = WEXITSTATUS(status);
  if (told == 9) GTEST_SKIP() << "new user, mount and process namespaces can't be made here";
  if (told == 8 && !why.empty()) GTEST_SKIP() << "the namespaces' roots can't be made: " << why;
  ASSERT_LT(told, 8) << why;
  EXPECT_FALSE(told & 1) << "outside any chroot";
  EXPECT_TRUE(told & 2) << "in a chroot into a mount point";
  EXPECT_TRUE(told & 4) << "in a chroot into a plain folder";
}

}  // namespace
