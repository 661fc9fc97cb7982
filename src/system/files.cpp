#include "system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>

#include "core/messages.h"
#include "system/exceptions.h"

namespace {

constexpr int kTemporaryNameTries = 100;

[[noreturn]] void RaiseCreateError(const std::string& name, const std::string& description) {
  throw EFCreateError("Cannot create file \"" + ExpandFileName(name) + "\". " + description);
}

[[noreturn]] void RaiseOpenError(const std::string& name, const std::string& description) {
  throw EFOpenError("Cannot open file \"" + ExpandFileName(name) + "\". " + description);
}

// Closes `fd` when it goes, and removes `path` unless told to keep it.
class TemporaryFile {
 public:
  TemporaryFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the file; false when the close reports that data was lost.
  bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }
  void Keep() { kept_ = true; }

 private:
  int fd_;
  std::string path_;
  bool kept_ = false;
};

// A new, empty file beside `name` (same folder, so a rename can't cross file
// systems), made with the same rights a plain create gives.
TemporaryFile NewFileBeside(const std::string& name) {
  std::string::size_type slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string base = name.substr(folder.size());
  std::random_device random;
  int error = EEXIST;
  for (int attempt = 0; attempt < kTemporaryNameTries && error == EEXIST; ++attempt) {
    std::string path =
        folder + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(random());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return TemporaryFile(fd, path);
    error = errno;
  }
  RaiseCreateError(name, SysErrorMessage(error));
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw EWriteError("Stream write error");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Gives `from` the name `to` unless `to` is taken by anything at all.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a hard link never replaces.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

FileKind KindOf(const std::string& name) {
  struct stat info{};
  if (::stat(name.c_str(), &info) != 0) return FileKind::kNone;
  if (S_ISREG(info.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(info.st_mode)) return FileKind::kDirectory;
  return FileKind::kOther;
}

std::string ExpandFileName(const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return name;
  std::string path(cwd);
  std::free(cwd);
  if (path.back() != '/') path += '/';
  return path + name;
}

std::string SysErrorMessage(int error) {
  char buffer[512];
  // The GNU strerror_r returns the text, which may not be in `buffer`.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return TrimSystemDescription(text != nullptr ? text : "");
}

void CreateFileWith(const std::string& name, std::string_view bytes) {
  // 1. A folder of that name can't be replaced, as a plain create says.
  if (KindOf(name) == FileKind::kDirectory) RaiseCreateError(name, SysErrorMessage(EISDIR));
  // 2. The bytes, in full and on the disk, in a file of their own.
  TemporaryFile file = NewFileBeside(name);
  WriteAll(file.fd(), bytes);
  if (::fsync(file.fd()) != 0 || !file.Close()) throw EWriteError("Stream write error");
  // 3. Put in place, unless something took the name meanwhile.
  if (int error = RenameNoReplace(file.path(), name); error != 0)
    RaiseCreateError(name, SysErrorMessage(error));
  file.Keep();
}

FileStream FileStream::OpenRead(const std::string& name) {
  // Something that is not a regular file is not opened at all: opening a
  // device may act on it, and a FIFO would wait for a writer.
  if (KindOf(name) == FileKind::kOther) RaiseOpenError(name, kNotRegularFile);
  // O_NONBLOCK: should a FIFO take the file's place after the look, the open
  // still returns at once, and the check below refuses it.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) RaiseOpenError(name, SysErrorMessage(errno));
  FileStream file(fd);
  struct stat info{};
  if (::fstat(fd, &info) != 0) RaiseOpenError(name, SysErrorMessage(errno));
  if (!S_ISREG(info.st_mode)) RaiseOpenError(name, kNotRegularFile);
  return file;
}

FileStream::FileStream(FileStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileStream::Size() const {
  struct stat info{};
  if (::fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::size_t>(info.st_size);
}

std::string FileStream::Read(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::read(fd_, bytes.data() + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw EReadError("Stream read error");
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}
