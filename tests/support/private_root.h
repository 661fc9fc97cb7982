// A root file system of the test's own for a program, so that a file can be
// put at the root (such as /.flatpak-info) without the real root being
// touched: in a private mount namespace (for a normal user, inside a user
// namespace of its own that maps the user's ids to themselves), a tmpfs
// holds a folder into which each folder at the real root is bind-mounted
// and each link at it copied, with the test's files added; the program is
// started in it by chroot. The folder is no mount point, so the program's
// root is not its mount namespace's, as in any chroot.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumenpane::test {

class PrivateRoot {
 public:
  // `scratch`: an empty folder of the test's, where the tmpfs is mounted in
  // the namespace. `added_files`: empty files to add, as paths from the root
  // ("/.flatpak-info").
  PrivateRoot(std::filesystem::path scratch, std::vector<std::string> added_files);

  // Why it can't be made here (tried in a child process that then ends);
  // empty when it can.
  std::string WhyNot() const;

  // For LaunchOptions::pre_exec: enters the root and the folder
  // `working_directory` in it, then runs `then` (for example a change of
  // user), all between fork and exec; _exit(125) when it fails.
  std::function<void()> Entry(std::filesystem::path working_directory,
                              std::function<void()> then = {}) const;

 private:
  struct Link {
    std::string target, path;
  };
  // 0 when entered, else errno, with `step` naming what failed.
  int Enter(const char** step) const;

  std::string scratch_, root_;
  std::vector<std::string> bind_sources_, bind_targets_;
  std::vector<Link> links_;
  std::vector<std::string> files_;
  uid_t uid_;
  gid_t gid_;
  std::string uid_map_, gid_map_;
};

}  // namespace lumenpane::test
