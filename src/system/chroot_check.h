// Whether the program runs in a chroot: a root of its own below the real
// one, where the kernel lets no normal user make a user namespace.
#pragma once

#include <string>

// True when it can be told that the process's root is not its mount
// namespace's: the first process's root (`first_process_root`, which only
// a privileged user may look at) is another folder than "/", or, where that
// can't be looked at, the mount table (`mount_table`, in the form of
// /proc/self/mountinfo) lists nothing mounted at "/", since mounts outside
// the process's root are left out of it. False when neither can be read.
bool InChroot(const std::string& first_process_root = "/proc/1/root",
              const std::string& mount_table = "/proc/self/mountinfo");
