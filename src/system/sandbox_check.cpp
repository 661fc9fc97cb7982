/*
 * Tries bubblewrap once on a command that does nothing, and turns the outcome into a yes or a
 * reason. The constructor either settles the answer at once, from files it finds or misses, or
 * starts the child and returns without waiting. Result() then reads the child's standard error to
 * its end, reaps the child and keeps the answer; the destructor calls it when nobody has, so the
 * child and the pipe are not left behind.
 */
#include "system/sandbox_check.h"

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "system/chroot_check.h"

namespace {

// The namespaces WebKit's launcher asks of bubblewrap for a web content
// process, and the mounts that most often fail inside a container.
std::vector<std::string> SandboxProbe(const SandboxTools& tools) {
  return {tools.bwrap,
          "--unshare-ipc",
          "--unshare-pid",
          "--unshare-uts",
          "--unshare-net",
          "--ro-bind",
          "/",
          "/",
          "--proc",
          "/proc",
          "--dev",
          "/dev",
          "--",
          "/bin/true"};
}

// Without a newline, find gives npos and substr keeps the whole text; "a\nb" gives "a".
std::string FirstLineOf(const char* text) {
  std::string_view all(text != nullptr ? text : "");
  return std::string(all.substr(0, all.find('\n')));
}

std::string FlatpakReason(const std::string& flatpak_info) {
  return flatpak_info +
         " exists, so the engine takes this system for a Flatpak sandbox and starts the page's "
         "processes without a sandbox of their own; unless Lumenpane runs inside Flatpak, "
         "remove that file (as root: rm " +
         flatpak_info + ")";
}

// In a chroot the kernel lets no normal user make a user namespace, which
// bubblewrap then blames on the kernel's settings.
std::string ChrootReason(const std::string& bwrap_says) {
  // Root is not bound by that rule, so for root bubblewrap's own words stay in the reason.
  if (::geteuid() != 0)
    return "it runs in a chroot, where the kernel lets no normal user make the namespaces "
           "bubblewrap needs";
  return "it runs in a chroot: " + bwrap_says;
}

}  // namespace

SandboxCheckRun::SandboxCheckRun(const SandboxTools& tools)
    : bwrap_(tools.bwrap),
      first_process_root_(tools.first_process_root),
      mount_table_(tools.mount_table),
      first_process_mount_table_(tools.first_process_mount_table) {
  // As the engine looks: whether the name leads to anything.
  if (::access(tools.flatpak_info.c_str(), F_OK) == 0) {
    // A result set in the constructor means there is no child, so Result() returns before it
    // touches pid_ or errors_fd_.
    result_ = SandboxCheck{false, FlatpakReason(tools.flatpak_info)};
    return;
  }
  for (const std::string* tool : {&tools.bwrap, &tools.dbus_proxy}) {
    if (::access(tool->c_str(), X_OK) != 0) {
      result_ = SandboxCheck{false, *tool + " is missing"};
      return;
    }
  }
  std::vector<std::string> probe = SandboxProbe(tools);
  // These pointers lead into the strings of probe, which must stay unchanged until the spawn call
  // returns.
  std::vector<char*> argv;
  argv.reserve(probe.size() + 1);
  for (std::string& argument : probe) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GPid pid = 0;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for waitpid in Result().
  if (!g_spawn_async_with_pipes(
          nullptr, argv.data(), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                   G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_CLOEXEC_PIPES),
          nullptr, nullptr, &pid, nullptr, nullptr, &errors_fd_, &error)) {
    result_ = SandboxCheck{false, error->message};
    g_clear_error(&error);
    return;
  }
  pid_ = pid;
}

SandboxCheckRun::~SandboxCheckRun() {
  if (!result_) Result();
}

const SandboxCheck& SandboxCheckRun::Result() {
  if (result_) return *result_;
  // 1. All it says, until it closes its standard error.
  std::string errors;
  // Read before waiting: a child that filled the pipe would block on its write and never end.
  char chunk[512];
  for (;;) {
    ssize_t got = ::read(errors_fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    errors.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(errors_fd_);
  // 2. How it ended.
  int status = 0;
  pid_t ended = 0;
  do {
    ended = ::waitpid(pid_, &status, 0);
  } while (ended < 0 && errno == EINTR);
  SandboxCheck check;
  if (ended < 0) {
    check.reason = bwrap_ + " ended unseen";  // reaped by someone else
  } else if (g_spawn_check_wait_status(status, nullptr)) {
    check.available = true;
  } else {
    check.reason = FirstLineOf(errors.c_str());
    if (check.reason.empty()) check.reason = bwrap_ + " failed";
    // Asked only after a failure, so a chroot where bubblewrap works still counts as available.
    if (InChroot(first_process_root_, mount_table_, first_process_mount_table_))
      check.reason = ChrootReason(check.reason);
  }
  result_ = check;
  return *result_;
}

SandboxCheck CheckSandbox(const SandboxTools& tools) {
  return SandboxCheckRun(tools).Result();
}
