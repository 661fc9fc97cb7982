// Runs a program as a child process: its own process group, a chosen
// working directory and environment, its output captured to files, and an
// end to it and to every process it started when the object goes.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumenpane::test {

struct ProcessOptions {
  std::filesystem::path binary;
  // The arguments after argv[0], which is `binary`.
  std::vector<std::string> arguments;
  std::filesystem::path working_directory;
  // The child's whole environment.
  std::map<std::string, std::string> environment;
  // Where the child's standard output and error are copied. They reach the
  // files through pipes, so a file-size limit set on the child never cuts them.
  std::filesystem::path stdout_file;
  std::filesystem::path stderr_file;
  // Runs in the child between fork and exec, after the working directory has
  // been entered: only async-signal-safe calls; _exit on failure.
  std::function<void()> pre_exec;
};

// How a process ended, as waitpid reported it.
struct ExitStatus {
  int raw = 0;
  // "exit code N" or "killed by signal N (NAME)": readable in a failed check.
  std::string ToString() const;
};

class ChildProcess {
 public:
  // Starts the child; throws std::runtime_error if it cannot be started.
  explicit ChildProcess(ProcessOptions options);
  // Kills the child if it still runs and, by its process group, whatever it
  // started; stops the output capture.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // True until the child has ended (and then it has been reaped).
  bool Running();
  // Waits for the child to end, for at most `timeout`; nullopt if it still runs.
  std::optional<ExitStatus> WaitForExit(std::chrono::milliseconds timeout);
  // Sends `signal_number` to the child alone.
  void Signal(int signal_number);

  // What the child has written so far.
  std::string Stdout() const;
  std::string Stderr() const;
  // Every writer of the child's output has closed it (the child and whatever
  // it started have ended): Stdout() and Stderr() are complete.
  bool OutputEnded() const;

 private:
  void Reap(bool block);
  void Capture();

  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  int out_pipe_ = -1;
  int err_pipe_ = -1;
  std::filesystem::path stdout_file_;
  std::filesystem::path stderr_file_;
  mutable std::mutex output_mutex_;
  std::string stdout_;
  std::string stderr_;
  std::atomic<bool> stop_capture_{false};
  std::thread capture_;
};

}  // namespace lumenpane::test
