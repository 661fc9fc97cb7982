// The folders that the web engine's sandbox leaves for each page process it
// starts, and the program's own runtime folder that keeps them out of the
// home folder. WebKit makes ".flatpak/webkit-PID-N" (PID the program's, N a
// count) in the user's runtime folder for every sandboxed process, for the
// desktop portal to know it by, and never removes it; without
// XDG_RUNTIME_DIR, GLib names the cache folder (~/.cache) as that folder.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// At start, before anything reads XDG_RUNTIME_DIR (GLib keeps the first
// answer): where XDG_RUNTIME_DIR is unset or empty, it is set to a new
// folder of the program's own, "lumenpane-UID/XXXXXX" in the temporary
// folder, mode 700, which the program holds (a lock) while it runs; the
// folders there that no running program holds, left by one that was killed,
// are removed first. Then the sandbox folders in the runtime folder whose
// program no longer runs are removed.
void PrepareRuntimeFolder();

// At exit, once the page's processes have ended: removes this program's
// sandbox folders, and its own runtime folder with all that is in it.
// Safe to call more than once, and from the handler of a lost display; runs
// by itself at exit() too once PrepareRuntimeFolder has made a folder.
void RemoveRuntimeFolder();

// The pieces, for tests on real folders.

// A folder made in `base` and held, by a lock on it, until `fd` is closed.
struct HeldFolder {
  std::string path;
  int fd = -1;
};
std::optional<HeldFolder> MakeHeldFolder(const std::string& base);

// Removes each folder in `base` that nobody holds.
void RemoveUnheldFolders(const std::string& base);

// Removes the sandbox folders "webkit-PID-N" in `runtime_dir`/.flatpak:
// those of `owner`, or without one, those whose PID no longer runs. Other
// names are left alone.
void RemoveSandboxFolders(const std::string& runtime_dir, std::optional<pid_t> owner);

// Removes `path` and, when it is a folder, all in it; links are removed, not
// followed. Returns whether nothing of it is left.
bool RemoveTree(const std::string& path);
