/*
 * Gives a child process a root folder of its own. The constructor works out the paths and id maps
 * beforehand, so that Enter, which runs after fork, needs little but system calls to build the
 * root and chroot into it. WhyNot tries Enter in a child and reads the reason for a failure from a
 * pipe, while Entry wraps it in a function for the launched program's child.
 */
#include "private_root.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace lumenpane::test {

namespace fs = std::filesystem;

namespace {

// Writes `text` to `file` with system calls alone (between fork and exec).
bool WriteAll(const char* file, const std::string& text) {
  const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // One write for the whole text: the kernel takes an id map in a single write, once.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

}  // namespace

PrivateRoot::PrivateRoot(fs::path scratch, std::vector<std::string> added_files)
    : scratch_(scratch.string()),
      root_((scratch / "root").string()),
      uid_(::geteuid()),
      gid_(::getegid()) {
  // For user 1000 this is "1000 1000 1": one id, mapped to itself.
  uid_map_ = std::to_string(uid_) + " " + std::to_string(uid_) + " 1\n";
  gid_map_ = std::to_string(gid_) + " " + std::to_string(gid_) + " 1\n";
  for (const fs::directory_entry& entry : fs::directory_iterator("/")) {
    const std::string name = entry.path().filename().string();
    // Links are asked about first, as is_directory follows them and would have a link to a folder
    // bound as a folder.
    if (entry.is_symlink()) {
      links_.push_back({fs::read_symlink(entry.path()).string(), root_ + "/" + name});
    } else if (entry.is_directory()) {
      bind_sources_.push_back(entry.path().string());
      bind_targets_.push_back(root_ + "/" + name);
    }
  }
  for (const std::string& file : added_files) files_.push_back(root_ + file);
}

int PrivateRoot::Enter(const char** step) const {
  auto failed = [&](const char* what) {
    *step = what;
    // A short write may fail without setting errno, and 0 would read as success.
    return errno != 0 ? errno : EINVAL;
  };
  if (uid_ != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return failed("unshare a user namespace");
    // The order matters: for a normal user the kernel refuses the gid map until setgroups is
    // denied.
    if (!WriteAll("/proc/self/setgroups", "deny") || !WriteAll("/proc/self/uid_map", uid_map_) ||
        !WriteAll("/proc/self/gid_map", gid_map_))
      return failed("map the user's ids");
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return failed("unshare a mount namespace");
  }
  // Comes before the other mounts, which could otherwise spread to the namespace this one was
  // copied from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return failed("make the mounts private");
  if (::mount("tmpfs", scratch_.c_str(), "tmpfs", 0, "mode=0755") != 0)
    return failed("mount a tmpfs");
  if (::mkdir(root_.c_str(), 0755) != 0) return failed("make the root folder");
  for (std::size_t i = 0; i < bind_sources_.size(); ++i) {
    if (::mkdir(bind_targets_[i].c_str(), 0755) != 0) return failed("make a folder");
    if (::mount(bind_sources_[i].c_str(), bind_targets_[i].c_str(), nullptr, MS_BIND | MS_REC,
                nullptr) != 0)
      return failed("bind a folder of the root");
  }
  for (const Link& link : links_)
    if (::symlink(link.target.c_str(), link.path.c_str()) != 0) return failed("copy a link");
  for (const std::string& file : files_) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return failed("add a file");
    ::close(fd);
  }
  // Enters the folder first, so that the working directory isn't left outside the new root.
  if (::chdir(root_.c_str()) != 0 || ::chroot(".") != 0) return failed("chroot");
  return 0;
}

std::string PrivateRoot::WhyNot() const {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    const char* step = "";
    const int error = Enter(&step);
    if (error != 0) {
      const std::string why = std::string(step) + ": " + std::strerror(error);
      (void)!::write(report[1], why.data(), why.size());
    }
    ::_exit(error != 0 ? 1 : 0);
  }
  ::close(report[1]);
  std::string why;
  char chunk[256];
  for (ssize_t got; (got = ::read(report[0], chunk, sizeof chunk)) > 0;)
    why.append(chunk, static_cast<std::size_t>(got));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Catches a child that died without writing a reason.
  if (why.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) why = "the trial failed";
  return why;
}

std::function<void()> PrivateRoot::Entry(fs::path working_directory,
                                         std::function<void()> then) const {
  // The function keeps `this`, so the PrivateRoot must outlive it.
  return [this, directory = working_directory.string(), then = std::move(then)] {
    const char* step = "";
    if (Enter(&step) != 0 || ::chdir(directory.c_str()) != 0) ::_exit(125);
    if (then) then();
  };
}

}  // namespace lumenpane::test
