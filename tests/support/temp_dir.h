// A fresh directory for one test, removed with everything in it at the end,
// and reading and writing whole files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lumenpane::test {

class TempDir {
 public:
  // Creates a new directory under the system's temporary directory.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's absolute path, with no symbolic link in it.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Makes `directory` the current directory while it lives, then goes back.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& directory);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// Writes `bytes` to `file`, replacing what it held.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
// The bytes `file` holds; throws std::runtime_error when it can't be read.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace lumenpane::test
