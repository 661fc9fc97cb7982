/*
 * Wraps POSIX file calls in a stream object that owns one descriptor and raises exceptions on
 * failure. A stream starts in Create or OpenRead, which open the descriptor and hand it over, and
 * its destructor closes it. The texts of their open errors are put together with ExpandFileName
 * and SysErrorMessage.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/messages.h"
#include "platform/exceptions.h"

bool PlainFileExists(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ExpandFileName(const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  // Given a null buffer, glibc's getcwd allocates the result with malloc, so it is copied and then
  // freed here.
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return name;
  std::string path(cwd);
  std::free(cwd);
  // In the root directory the path is "/" already: "a" must give "/a", not "//a".
  if (path.back() != '/') path += '/';
  return path + name;
}

std::string SysErrorMessage(int error) {
  char buffer[512];
  // The GNU strerror_r returns the text, which may not be in `buffer`.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return TrimSystemDescription(text != nullptr ? text : "");
}

FileStream FileStream::Create(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Saved first: building the message calls getcwd and allocates, and either may change errno.
    int error = errno;
    throw EFCreateError("Cannot create file \"" + ExpandFileName(name) + "\". " +
                        SysErrorMessage(error));
  }
  return FileStream(fd);
}

FileStream FileStream::OpenRead(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    throw EFOpenError("Cannot open file \"" + ExpandFileName(name) + "\". " +
                      SysErrorMessage(error));
  }
  return FileStream(fd);
}

// The -1 left behind keeps the moved-from stream's destructor from closing the descriptor that
// this one now owns.
FileStream::FileStream(FileStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileStream::Size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::size_t>(info.st_size);
}

void FileStream::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A result of 0 counts as a failure too, or the loop might never end.
    if (written <= 0) throw EWriteError("Stream write error");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string FileStream::Read(std::size_t count) {
  std::string bytes(count, '\0');
  // Reads can come back short, so they add up here: with `count` 10 and 4 bytes left, the first
  // gives 4, the next 0, and the result is cut to 4.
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
