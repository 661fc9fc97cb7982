#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "start_page.h"
#include "system/exceptions.h"
#include "temp_dir.h"

namespace {

using namespace std::string_literals;
using lumenpane::test::CurrentDirectory;
using lumenpane::test::ReadFile;
using lumenpane::test::TempDir;
using lumenpane::test::WriteFile;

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

Outcome Load() {
  try {
    return {LoadStartUrl(), "", "", "", 0};
  } catch (const Exception& failure) {
    return {"", failure.ClassName(), failure.what(), "", 0};
  }
}

// Runs `prepare`, LoadStartUrl and `after` in a child process (for limits,
// identities and mounts that must not touch the test process) and returns
// the outcome. A `prepare` that can't do its part ends the child with
// _exit(77).
Outcome LoadInChild(const std::function<void()>& prepare,
                    const std::function<std::string()>& after = {}) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {"", "pipe", "", "", 0};
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    prepare();
    Outcome outcome = Load();
    std::string found = after ? after() : "";
    std::string text =
        outcome.address + '\n' + outcome.failure_class + '\n' + found + '\n' + outcome.message;
    ssize_t ignored = write(pipe_fds[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Outcome outcome;
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::size_t first = text.find('\n'), second = text.find('\n', first + 1),
              third = text.find('\n', second + 1);
  if (third == std::string::npos) return outcome;
  outcome.address = text.substr(0, first);
  outcome.failure_class = text.substr(first + 1, second - first - 1);
  outcome.after = text.substr(second + 1, third - second - 1);
  outcome.message = text.substr(third + 1);
  return outcome;
}

struct ContentCase {
  const char* name;
  std::string content;
  std::string address;  // expected, when no failure
  bool fails;
};

// Test names show the case's name, not its bytes.
void PrintTo(const ContentCase& row, std::ostream* out) {
  *out << row.name;
}

const ContentCase kContentCases[] = {
    {"CrLfEndsTheLine", "a\r\nb", "a", false},
    {"LoneLfEndsTheLine", "a\nb", "a", false},
    {"LoneCrEndsTheLine", "a\rb", "a", false},
    {"LfCrGivesAnEmptyLineBetween", "a\n\rb", "a", false},
    {"FirstLineEmptyAfterCr", "\rhttp://x/", "", false},
    {"FirstLineEmptyAfterLf", "\nhttp://x/", "", false},
    {"TrailingSpacesAndTabsKept", "http://x/  \t\r\n", "http://x/  \t", false},
    {"LeadingSpacesKept", "  http://x/\r\n", "  http://x/", false},
    {"NoLineEndTakesItAll", "http://example.test/page", "http://example.test/page", false},
    {"NulEndsTheText", "http://x/\0tail\r\n"s, "http://x/", false},
    {"Utf8ByteOrderMarkKept", "\xEF\xBB\xBFhttp://x/\r\n", "\xEF\xBB\xBFhttp://x/", false},
    {"Utf16StopsAtFirstNul", "\xFF\xFEh\0t\0"s, "\xFF\xFEh", false},
    {"LaterLinesMayHoldAnything", "http://x/\r\n\0\xFF\r\r\n"s, "http://x/", false},
    {"EmptyFileHasNoLine", "", "", true},
    {"LeadingNulHasNoLine", "\0http://x/"s, "", true},
};

class StartPageContent : public testing::TestWithParam<ContentCase> {};

TEST_P(StartPageContent, TakesTheFirstLineAndLeavesTheFileAlone) {
  Folder dir;
  dir.Write("url.txt", GetParam().content);
  Outcome outcome = Load();
  if (GetParam().fails) {
    EXPECT_EQ(outcome.failure_class, "EStringListError");
    EXPECT_EQ(outcome.message, "List index out of bounds (0)");
  } else {
    EXPECT_EQ(outcome.failure_class, "") << outcome.message;
    EXPECT_EQ(outcome.address, GetParam().address);
  }
  EXPECT_EQ(dir.Read("url.txt"), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(Files, StartPageContent, testing::ValuesIn(kContentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartPageFile, MissingFileIsCreatedWithTheDefaultAddress) {
  Folder dir;
  Outcome outcome = Load();
  EXPECT_EQ(outcome.address, LUMENPANE_DEFAULT_URL);
  EXPECT_EQ(dir.Read("url.txt"), LUMENPANE_DEFAULT_URL "\r\n");
  EXPECT_EQ(DefaultStartUrl(), LUMENPANE_DEFAULT_URL);
}

// The bytes this process has read from files so far, as the kernel counts
// them.
long long BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string field;
  long long value = -1;
  while (io >> field >> value)
    if (field == "rchar:") return value;
  return -1;
}

TEST(StartPageFile, HugeFileIsReadOnlyToItsFirstLineEnd) {
  Folder dir;
  constexpr long long kTailBytes = 64LL << 20;
  {
    std::string tail(1 << 20, 'x');
    std::FILE* file = std::fopen("url.txt", "wb");
    std::fputs("http://x/\n", file);
    for (long long i = 0; i < kTailBytes / (1 << 20); ++i)
      std::fwrite(tail.data(), 1, tail.size(), file);
    std::fclose(file);
  }
  long long before = BytesReadByProcess();
  ASSERT_GE(before, 0) << "no /proc/self/io";
  EXPECT_EQ(Load().address, "http://x/");
  // One read of the file's first chunk, and little else.
  EXPECT_LT(BytesReadByProcess() - before, 64 << 10);
}

TEST(StartPageFile, LinkToAFileIsFollowed) {
  Folder dir;
  dir.Write("target.txt", "http://linked/\r\n");
  std::filesystem::create_symlink("target.txt", "url.txt");
  EXPECT_EQ(Load().address, "http://linked/");
}

TEST(StartPageFile, DirectoryNamedLikeTheFileCantBeReplaced) {
  Folder dir;
  std::filesystem::create_directory("url.txt");
  Outcome outcome = Load();
  EXPECT_EQ(outcome.failure_class, "EFCreateError");
  EXPECT_EQ(outcome.message, "Cannot create file \"" + dir.File("url.txt") + "\". Is a directory");
}

// Root may write anywhere, so a child that runs as root drops to "nobody".
void DropRoot() {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
}

TEST(StartPageFile, ReadOnlyFolderCantTakeTheNewFile) {
  Folder dir;
  chmod(dir.Path().c_str(), 0555);
  Outcome outcome = LoadInChild(DropRoot);
  EXPECT_EQ(outcome.failure_class, "EFCreateError");
  EXPECT_EQ(outcome.message,
            "Cannot create file \"" + dir.File("url.txt") + "\". Permission denied");
}

TEST(StartPageFile, UnreadableFileGivesTheOpenError) {
  Folder dir;
  dir.Write("url.txt", "http://x/\r\n");
  chmod(dir.File("url.txt").c_str(), 0);
  chmod(dir.Path().c_str(), 0755);
  Outcome outcome = LoadInChild(DropRoot);
  EXPECT_EQ(outcome.failure_class, "EFOpenError");
  EXPECT_EQ(outcome.message, "Cannot open file \"" + dir.File("url.txt") + "\". Permission denied");
}

// The files in the folder, so that a test sees no temporary file left over.
std::vector<std::string> Names(const Folder& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StartPageFile, NewFileGetsTheRightsOfAPlainCreateAndNoTemporaryFileIsLeft) {
  Folder dir;
  mode_t previous = umask(022);
  Outcome outcome = Load();
  umask(previous);
  EXPECT_EQ(outcome.address, LUMENPANE_DEFAULT_URL);
  struct stat info {};
  ASSERT_EQ(lstat(dir.File("url.txt").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"url.txt"});
}

TEST(StartPageFile, DanglingLinkIsNotFollowedNorReplaced) {
  Folder dir;
  std::filesystem::create_symlink("elsewhere.txt", "url.txt");
  Outcome outcome = Load();
  EXPECT_EQ(outcome.failure_class, "EFCreateError");
  EXPECT_EQ(outcome.message, "Cannot create file \"" + dir.File("url.txt") + "\". File exists");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("url.txt")));
  EXPECT_EQ(std::filesystem::read_symlink(dir.File("url.txt")), "elsewhere.txt");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"url.txt"}) << "the link's target was made";
}

// Things named url.txt that are no regular file: never opened, never written.
enum class Special { kFifo, kLinkToFifo, kLinkToDevice, kSocket };

struct SpecialCase {
  const char* name;
  Special kind;
};

void PrintTo(const SpecialCase& row, std::ostream* out) {
  *out << row.name;
}

const SpecialCase kSpecialCases[] = {
    {"Fifo", Special::kFifo},
    {"LinkToAFifo", Special::kLinkToFifo},
    {"LinkToADevice", Special::kLinkToDevice},
    {"Socket", Special::kSocket},
};

// Makes `kind` as url.txt; returns a descriptor to keep open while the test
// runs (the socket's), or -1.
int MakeSpecial(const Folder& dir, Special kind) {
  switch (kind) {
    case Special::kFifo:
      mkfifo("url.txt", 0644);
      return -1;
    case Special::kLinkToFifo:
      mkfifo("pipe", 0644);
      std::filesystem::create_symlink("pipe", "url.txt");
      return -1;
    case Special::kLinkToDevice:
      std::filesystem::create_symlink("/dev/full", "url.txt");
      return -1;
    case Special::kSocket: {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::string path = dir.File("url.txt");
      path.copy(address.sun_path, sizeof address.sun_path - 1);
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      return fd;
    }
  }
  return -1;
}

class StartPageSpecialFile : public testing::TestWithParam<SpecialCase> {};

TEST_P(StartPageSpecialFile, IsNotWrittenAndGivesTheOpenErrorAtOnce) {
  Folder dir;
  int keep = MakeSpecial(dir, GetParam().kind);
  struct stat before {};
  ASSERT_EQ(stat("url.txt", &before), 0);
  // In a child with an alarm: a FIFO opened for reading would wait for ever.
  Outcome outcome = LoadInChild([] { alarm(10); });
  EXPECT_EQ(outcome.failure_class, "EFOpenError");
  EXPECT_EQ(outcome.message,
            "Cannot open file \"" + dir.File("url.txt") + "\". Not a regular file");
  struct stat after {};
  ASSERT_EQ(stat("url.txt", &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_ino, before.st_ino);
  if (S_ISFIFO(after.st_mode)) {
    int fifo = open("url.txt", O_RDONLY | O_NONBLOCK);
    char byte;
    EXPECT_EQ(read(fifo, &byte, 1), 0) << "something was written into the FIFO";
    close(fifo);
  }
  if (keep >= 0) close(keep);
}

INSTANTIATE_TEST_SUITE_P(Files, StartPageSpecialFile, testing::ValuesIn(kSpecialCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartPageFile, FailedWriteLeavesNoFileAndTheNextStartTriesAgain) {
  Folder dir;
  constexpr rlim_t kLimit = 10;
  Outcome outcome = LoadInChild([] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{kLimit, kLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(outcome.failure_class, "EWriteError");
  EXPECT_EQ(outcome.message, "Stream write error");
  EXPECT_TRUE(Names(dir).empty()) << "left behind: " << testing::PrintToString(Names(dir));
  // Nothing was left, so the next start makes the file in full.
  EXPECT_EQ(Load().address, LUMENPANE_DEFAULT_URL);
  EXPECT_EQ(dir.Read("url.txt"), LUMENPANE_DEFAULT_URL "\r\n");
}

// A file system with no room left: a tmpfs of one page, filled, mounted in a
// mount namespace of the child's own. Where the test may not mount one, it
// is skipped.
TEST(StartPageFile, FullFileSystemLeavesNoFile) {
  Folder dir;
  const std::string folder = dir.Path();
  Outcome outcome = LoadInChild(
      [&folder] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4k") != 0 ||
            chdir(folder.c_str()) != 0) {
          _exit(77);
        }
        int fill = open("fill", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        std::string block(4096, 'x');
        while (write(fill, block.data(), block.size()) > 0) {
        }
        close(fill);
      },
      [&folder] {
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
          names += entry.path().filename().string() + " ";
        return names;
      });
  if (outcome.exit_code == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
  ASSERT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.failure_class, "EWriteError");
  EXPECT_EQ(outcome.message, "Stream write error");
  EXPECT_EQ(outcome.after, "fill ") << "only the filling file may be there";
}

struct LengthCase {
  const char* name;
  std::size_t length;  // of the first line
  std::string after;   // what follows it
  bool fails;
};

void PrintTo(const LengthCase& row, std::ostream* out) {
  *out << row.name;
}

constexpr std::size_t kMaxAddress = 2 * 1024 * 1024;

const LengthCase kLengthCases[] = {
    {"TwoMebibytesAlone", kMaxAddress, "", false},
    {"TwoMebibytesAndALineEnd", kMaxAddress, "\r\nnext", false},
    {"OneByteMoreAlone", kMaxAddress + 1, "", true},
    {"OneByteMoreAndALineEnd", kMaxAddress + 1, "\r\n", true},
    {"SixtyFourMebibytes", 64 * 1024 * 1024, "\n", true},
};

class StartPageLength : public testing::TestWithParam<LengthCase> {};

TEST_P(StartPageLength, AddressesUpToTwoMebibytesAreTaken) {
  Folder dir;
  std::string address = "http://x/" + std::string(GetParam().length - 9, 'a');
  dir.Write("url.txt", address + GetParam().after);
  Outcome outcome = Load();
  if (GetParam().fails) {
    EXPECT_EQ(outcome.failure_class, "EReadError");
    EXPECT_EQ(outcome.message, "The address is too long");
  } else {
    EXPECT_EQ(outcome.failure_class, "") << outcome.message;
    EXPECT_EQ(outcome.address.size(), GetParam().length);
    EXPECT_TRUE(outcome.address == address);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, StartPageLength, testing::ValuesIn(kLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
