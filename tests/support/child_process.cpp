/*
 * Forks and execs a program with its output on pipes, copies that output to strings and files on a
 * thread, and kills the program's process group at the end. The constructor learns through a third
 * pipe whether exec succeeded, and starts the thread only then. Capture and the output getters
 * share the strings and pipe numbers under output_mutex_. Reap stores the exit status; Running,
 * WaitForExit, Signal and the destructor build on it.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "wait.h"

namespace lumenpane::test {

namespace {

// Pointers into `strings`, ended by a null pointer, as exec wants them.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  // The pointers refer into the strings' own storage, so `strings` must outlive them and stay
  // unchanged. Two strings give three pointers.
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Close-on-exec keeps the pipe ends out of the new program; the copies dup2 makes lack the flag
// and stay open.
void MakePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
}

// In the child: tell the parent why exec could not happen, and end.
[[noreturn]] void FailInChild(int report_fd) {
  int error = errno;
  ssize_t ignored = ::write(report_fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

}  // namespace

std::string ExitStatus::ToString() const {
  // On Linux raw 768 (3 << 8) gives "exit code 3", and raw 9 gives "killed by signal 9 (Killed)".
  if (WIFEXITED(raw)) return "exit code " + std::to_string(WEXITSTATUS(raw));
  if (WIFSIGNALED(raw)) {
    int number = WTERMSIG(raw);
    return "killed by signal " + std::to_string(number) + " (" + ::strsignal(number) + ")";
  }
  return "wait status " + std::to_string(raw);
}

ChildProcess::ChildProcess(ProcessOptions options)
    : stdout_file_(std::move(options.stdout_file)), stderr_file_(std::move(options.stderr_file)) {
  // Everything the child needs is made before fork: it must not allocate.
  std::vector<std::string> argv_strings{options.binary.string()};
  argv_strings.insert(argv_strings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : options.environment) env_strings.push_back(name + "=" + value);
  std::vector<char*> argv = CStrings(argv_strings);
  std::vector<char*> envp = CStrings(env_strings);
  const std::string binary = options.binary.string();
  const std::string directory = options.working_directory.string();

  int out[2], err[2], report[2];
  MakePipe(out);
  MakePipe(err);
  MakePipe(report);
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    ::setpgid(0, 0);
    // A signal mask and ignored signals survive exec, so both are reset. SIGKILL and SIGSTOP
    // refuse the change, which does no harm.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction default_action{};
    default_action.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) sigaction(number, &default_action, nullptr);
    // If /dev/null could not be opened, null_fd is -1 and the failing dup2 reports it here.
    if (::dup2(null_fd, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0)
      FailInChild(report[1]);
    // From here on a relative `binary` is looked up in the working directory.
    if (::chdir(directory.c_str()) != 0) FailInChild(report[1]);
    if (options.pre_exec) options.pre_exec();
    ::execve(binary.c_str(), argv.data(), envp.data());
    FailInChild(report[1]);
  }

  ::setpgid(pid_, pid_);  // also here, so it is done before anyone signals the group
  ::close(null_fd);
  ::close(out[1]);
  ::close(err[1]);
  ::close(report[1]);
  out_pipe_ = out[0];
  err_pipe_ = err[0];
  // A successful exec closes the child's write end, so read returns 0; a failure delivers an errno
  // value. The parent's own write end had to be closed first, or read would wait forever. A
  // pre_exec that calls _exit also gives 0, and shows up later as the exit status.
  int exec_error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got > 0) {
    // The destructor does not run when a constructor throws, so the child is reaped and the pipes
    // closed here.
    Reap(true);
    ::close(out_pipe_);
    ::close(err_pipe_);
    throw std::runtime_error("cannot start " + binary + ": " + std::strerror(exec_error));
  }
  capture_ = std::thread([this] { Capture(); });
}

ChildProcess::~ChildProcess() {
  // Once the child is reaped its pid may belong to another process, so it is signalled only while
  // no status is stored.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  // The group holds what the child started (the web engine's processes).
  ::kill(-pid_, SIGKILL);
  // Their ends of the output pipes close as they die; then capture ends.
  WaitUntil([this] { return OutputEnded(); }, seconds(5));
  // A process that left the group may still hold a pipe open; the flag lets the thread end anyway.
  // Joining first leaves the pipe numbers to this thread alone.
  stop_capture_ = true;
  if (capture_.joinable()) capture_.join();
  if (out_pipe_ >= 0) ::close(out_pipe_);
  if (err_pipe_ >= 0) ::close(err_pipe_);
}

void ChildProcess::Reap(bool block) {
  if (status_) return;
  int raw = 0;
  pid_t got;
  do {
    // Without blocking, 0 means the child still runs; like a failure, it leaves status_ empty.
    got = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == pid_) status_ = ExitStatus{raw};
}

bool ChildProcess::Running() {
  Reap(false);
  return !status_;
}

std::optional<ExitStatus> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  WaitUntil([this] { return !Running(); }, timeout);
  return status_;
}

void ChildProcess::Signal(int signal_number) {
  // Running reaps an ended child first, so a reused pid is not signalled.
  if (Running()) ::kill(pid_, signal_number);
}

std::string ChildProcess::Stdout() const {
  std::lock_guard<std::mutex> lock(output_mutex_);
  return stdout_;
}

std::string ChildProcess::Stderr() const {
  std::lock_guard<std::mutex> lock(output_mutex_);
  return stderr_;
}

bool ChildProcess::OutputEnded() const {
  std::lock_guard<std::mutex> lock(output_mutex_);
  return out_pipe_ < 0 && err_pipe_ < 0;
}

void ChildProcess::Capture() {
  std::ofstream out_file(stdout_file_, std::ios::binary);
  std::ofstream err_file(stderr_file_, std::ios::binary);
  char buffer[4096];
  for (;;) {
    // poll skips negative descriptors, so a closed pipe drops out while the other is still read.
    pollfd fds[2] = {{out_pipe_, POLLIN, 0}, {err_pipe_, POLLIN, 0}};
    if (out_pipe_ < 0 && err_pipe_ < 0) return;
    // After the stop request, only what is already there is read.
    int ready = ::poll(fds, 2, stop_capture_ ? 0 : 50);
    if (ready < 0 && errno == EINTR) continue;
    // The 50 ms timeout exists so that a stop request is noticed on a silent pipe.
    if (ready <= 0) {
      if (stop_capture_) return;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a hang-up may come alone, and the read then returns 0
      // to mark the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      std::lock_guard<std::mutex> lock(output_mutex_);
      std::string& text = i == 0 ? stdout_ : stderr_;
      std::ofstream& file = i == 0 ? out_file : err_file;
      if (got <= 0) {
        ::close(fds[i].fd);
        (i == 0 ? out_pipe_ : err_pipe_) = -1;
        continue;
      }
      text.append(buffer, static_cast<std::size_t>(got));
      file.write(buffer, got);
      // Flushed per chunk, so the file can be followed while the child runs.
      file.flush();
    }
  }
}

}  // namespace lumenpane::test
