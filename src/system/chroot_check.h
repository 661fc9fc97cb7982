// Whether the program runs in a chroot: a root of its own below the real
// one, where the kernel lets no normal user make a user namespace.
#pragma once

#include <string>

// True when it can be told that the process's root is not its mount
// namespace's. The first process's root (`first_process_root`, which only a
// privileged user may look at) is another folder than "/". Where that can't
// be looked at, the mount tables (in the form of /proc/PID/mountinfo, each
// listing the mounts below its process's root at places relative to that
// root) tell: the process's own (`mount_table`) lists nothing mounted at "/"
// (its root is a plain folder), or the first process's (`first_process_mount_table`,
// which anyone may read) lists the mount at the process's "/" at another
// place (its root is a mount point below the real root). False when none of
// these can be read, or when the first process's table does not list that
// mount (it has a mount namespace of its own).
bool InChroot(const std::string& first_process_root = "/proc/1/root",
              const std::string& mount_table = "/proc/self/mountinfo",
              const std::string& first_process_mount_table = "/proc/1/mountinfo");
