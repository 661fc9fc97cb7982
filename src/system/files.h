// File services in the shape the start-page file needs: whole-file creation
// and reading, with failures raised as exceptions that carry the file's full
// path and the system's description of the error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What a name leads to once links are followed. A link that leads nowhere
// counts as kNone: there is no file to read, yet the name is taken.
enum class FileKind { kNone, kRegular, kDirectory, kOther };

FileKind KindOf(const std::string& name);

// `name` joined to the current directory (unchanged when it is absolute, or
// when the current directory can't be had).
std::string ExpandFileName(const std::string& name);

// The system's description of error number `error`, trimmed for messages.
std::string SysErrorMessage(int error);

// The description of a name that is there but is no regular file.
inline constexpr const char* kNotRegularFile = "Not a regular file";

// Creates `name` holding `bytes`, all or nothing: they are written to a new
// file in the same folder, flushed to the disk, and that file is renamed to
// `name`. Nothing of that name is ever replaced or written through: a link,
// even one that leads nowhere, stays as it is, and the create fails. When it
// fails, no file of the name is left and the temporary file is gone. Raises
// EFCreateError (the file can't be made or put in place) or EWriteError (the
// bytes can't all be written).
void CreateFileWith(const std::string& name, std::string_view bytes);

// The names in `folder`, but "." and ".."; none when it can't be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// An open file that is closed when the object goes.
class FileStream {
 public:
  // Opens the existing regular file `name` for reading. Raises EFOpenError,
  // also when `name` is something else (a FIFO, device or socket), which is
  // then neither opened nor waited on.
  static FileStream OpenRead(const std::string& name);

  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&&) = delete;
  ~FileStream();

  // The file's size in bytes when opened.
  std::size_t Size() const;
  // Reads up to `count` bytes; returns fewer only at the file's end. Raises
  // EReadError on a read failure.
  std::string Read(std::size_t count);

 private:
  explicit FileStream(int fd) : fd_(fd) {}
  int fd_;
};
