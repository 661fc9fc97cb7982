// Whether WebKit's sandbox for the web content process can run here.
#pragma once

#include <optional>
#include <string>

// The helper programs that WebKit's sandbox runs, at the paths WebKit
// looks for them, and the files that tell why it can't run.
struct SandboxTools {
  std::string bwrap = "/usr/bin/bwrap";
  std::string dbus_proxy = "/usr/bin/xdg-dbus-proxy";
  // Where this file exists (whatever it holds, empty too), WebKit takes the
  // system for a Flatpak sandbox and starts the page's processes without
  // bubblewrap.
  std::string flatpak_info = "/.flatpak-info";
  // For telling a chroot (see system/chroot_check.h).
  std::string first_process_root = "/proc/1/root";
  std::string mount_table = "/proc/self/mountinfo";
  std::string first_process_mount_table = "/proc/1/mountinfo";
};

// Whether the sandbox can run here, and when not, why.
struct SandboxCheck {
  bool available = false;
  std::string reason;
};

// Why not, in the order they are told: the Flatpak file exists ("… exists,
// so the engine takes this system for a Flatpak sandbox …", saying how to
// remove it); a tool is missing; bubblewrap fails, named by the first line it
// says, or in a chroot, by the chroot (for a normal user, whom the kernel
// lets make no user namespace there, in place of bubblewrap's words).
//
// One run of bubblewrap with the namespaces WebKit's sandbox makes for the
// web content process: started when made, so that it runs while the program
// does other work, and read when needed. Costs one short-lived child process
// (bench/README.md has the measured cost).
class SandboxCheckRun {
 public:
  explicit SandboxCheckRun(const SandboxTools& tools = {});
  // Reaps bubblewrap if its answer was never read.
  ~SandboxCheckRun();
  SandboxCheckRun(const SandboxCheckRun&) = delete;
  SandboxCheckRun& operator=(const SandboxCheckRun&) = delete;

  // Waits for bubblewrap to end the first time; the same answer after.
  const SandboxCheck& Result();

 private:
  std::string bwrap_;
  std::string first_process_root_, mount_table_, first_process_mount_table_;
  int pid_ = 0;
  int errors_fd_ = -1;  // bubblewrap's standard error
  std::optional<SandboxCheck> result_;
};

// Starts a check and waits for its answer.
SandboxCheck CheckSandbox(const SandboxTools& tools = {});
