// File services in the shape the start-page file needs: whole-file creation
// and reading, with failures raised as exceptions that carry the file's full
// path and the system's description of the error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// True when `name` is a regular file once links are followed; a directory,
// FIFO, socket or device counts as no file.
bool PlainFileExists(const std::string& name);

// `name` joined to the current directory (unchanged when it is absolute, or
// when the current directory can't be had).
std::string ExpandFileName(const std::string& name);

// The system's description of error number `error`, trimmed for messages.
std::string SysErrorMessage(int error);

// An open file that is closed when the object goes.
class FileStream {
 public:
  // Creates `name` afresh (or truncates it), for reading and writing.
  // Raises EFCreateError.
  static FileStream Create(const std::string& name);
  // Opens the existing file `name` for reading. Raises EFOpenError.
  static FileStream OpenRead(const std::string& name);

  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&&) = delete;
  ~FileStream();

  // The file's size in bytes when opened.
  std::size_t Size() const;
  // Writes all of `bytes`; raises EWriteError when they can't all be written.
  void WriteAll(std::string_view bytes);
  // Reads up to `count` bytes; returns fewer only at the file's end. Raises
  // EReadError on a read failure.
  std::string Read(std::size_t count);

 private:
  explicit FileStream(int fd) : fd_(fd) {}
  int fd_;
};
