// Loading the start address in a fresh current folder, in this process or
// in a child process of its own, for the start-page file's tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace lumenpane::test {

// A fresh folder made the current one, where url.txt is looked for.
struct Folder {
  TempDir dir;
  CurrentDirectory here{dir.path()};

  std::string File(const std::string& name) const { return (dir.path() / name).string(); }
  std::string Path() const { return dir.path().string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    WriteFile(File(name), bytes);
  }
  std::string Read(const std::string& name) const { return ReadFile(File(name)); }
};

// What LoadStartUrl gave: the address, or the failure's class and message.
// From a child process also what `after` found, and how the child ended.
struct Outcome {
  std::string address;
  std::string failure_class;
  std::string message;
  std::string after;
  int exit_code = 0;
};

Outcome Load();

// Runs `prepare`, LoadStartUrl and `after` in a child process (for limits,
// identities and mounts that must not touch the test process) and returns
// the outcome. A `prepare` that can't do its part ends the child with
// _exit(77).
Outcome LoadInChild(const std::function<void()>& prepare,
                    const std::function<std::string()>& after = {});

// Root may write anywhere, so a child that runs as root drops to "nobody".
void DropRoot();

// The files in the folder, so that a test sees no temporary file left over.
std::vector<std::string> Names(const Folder& dir);

}  // namespace lumenpane::test
