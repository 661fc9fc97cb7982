#include "system/runtime_folder.h"

#include <fcntl.h>
#include <ftw.h>
#include <glib.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "system/files.h"

namespace {

constexpr std::string_view kSandboxPrefix = "webkit-";

// The runtime folder that PrepareRuntimeFolder made, if it made one. Set
// once at start, cleared at exit.
std::optional<HeldFolder>& OwnFolder() {
  static std::optional<HeldFolder> folder;
  return folder;
}

std::string Joined(const std::string& folder, std::string_view name) {
  return folder + "/" + std::string(name);
}

// The PID in "webkit-PID-N"; nullopt for any other name.
std::optional<pid_t> SandboxFolderOwner(std::string_view name) {
  if (name.substr(0, kSandboxPrefix.size()) != kSandboxPrefix) return std::nullopt;
  name.remove_prefix(kSandboxPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return std::nullopt;
  const std::string_view digits = name.substr(0, dash);
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.begin(), digits.end(), pid);
  if (error != std::errc() || end != digits.end() || pid <= 0) return std::nullopt;
  return pid;
}

bool Runs(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// "lumenpane-UID" in the temporary folder, made when missing; nullopt when
// it is not a folder of this user's that only this user can enter.
std::optional<std::string> PrivateBase() {
  std::string base =
      Joined(g_get_tmp_dir(), "lumenpane-" + std::to_string(static_cast<long>(::getuid())));
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat info{};
  if (::lstat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0)
    return std::nullopt;
  return base;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;  // on with the rest
}

}  // namespace

bool RemoveTree(const std::string& path) {
  ::nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  struct stat info{};
  return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

std::optional<HeldFolder> MakeHeldFolder(const std::string& base) {
  std::string name = Joined(base, "XXXXXX");
  if (::mkdtemp(name.data()) == nullptr) return std::nullopt;
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) ::close(fd);
    ::rmdir(name.c_str());
    return std::nullopt;
  }
  return HeldFolder{name, fd};
}

void RemoveUnheldFolders(const std::string& base) {
  for (const std::string& name : FolderEntries(base)) {
    const std::string path = Joined(base, name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Held by a running program: its lock stays until it ends, however it ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) RemoveTree(path);
    ::close(fd);
  }
}

void RemoveSandboxFolders(const std::string& runtime_dir, std::optional<pid_t> owner) {
  const std::string folder = Joined(runtime_dir, ".flatpak");
  for (const std::string& name : FolderEntries(folder)) {
    const std::optional<pid_t> pid = SandboxFolderOwner(name);
    if (!pid || (owner ? *pid != *owner : Runs(*pid))) continue;
    RemoveTree(Joined(folder, name));
  }
}

void PrepareRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') {
    if (std::optional<std::string> base = PrivateBase()) {
      RemoveUnheldFolders(*base);
      OwnFolder() = MakeHeldFolder(*base);
      if (OwnFolder()) {
        g_setenv("XDG_RUNTIME_DIR", OwnFolder()->path.c_str(), TRUE);
        // Also for an end that does not come back through the program's
        // own (exit() in a library).
        std::atexit(RemoveRuntimeFolder);
      }
    }
  }
  RemoveSandboxFolders(g_get_user_runtime_dir(), std::nullopt);
}

void RemoveRuntimeFolder() {
  RemoveSandboxFolders(g_get_user_runtime_dir(), ::getpid());
  std::optional<HeldFolder>& own = OwnFolder();
  if (!own) return;
  RemoveTree(own->path);
  ::close(own->fd);
  const std::string path = own->path;
  own.reset();
  ::rmdir(path.substr(0, path.rfind('/')).c_str());  // the base, when no other program uses it
}
