#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/exceptions.h"
#include "start_page.h"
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
struct Outcome {
  std::string address;
  std::string failure_class;
  std::string message;
};

Outcome Load() {
  try {
    return {LoadStartUrl(), "", ""};
  } catch (const Exception& failure) {
    return {"", failure.ClassName(), failure.what()};
  }
}

// Runs `prepare` and then LoadStartUrl in a child process (for limits and
// identities that must not touch the test process) and returns its outcome.
Outcome LoadInChild(const std::function<void()>& prepare) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {"", "pipe", ""};
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    prepare();
    Outcome outcome = Load();
    std::string text = outcome.address + '\n' + outcome.failure_class + '\n' + outcome.message;
    ssize_t ignored = write(pipe_fds[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  Outcome outcome;
  std::size_t first = text.find('\n'), second = text.find('\n', first + 1);
  outcome.address = text.substr(0, first);
  outcome.failure_class = text.substr(first + 1, second - first - 1);
  outcome.message = text.substr(second + 1);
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

TEST(StartPageFile, ShortWriteFailsAndLeavesThePartialFile) {
  Folder dir;
  constexpr rlim_t kLimit = 10;
  Outcome outcome = LoadInChild([] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{kLimit, kLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(outcome.failure_class, "EWriteError");
  EXPECT_EQ(outcome.message, "Stream write error");
  EXPECT_EQ(dir.Read("url.txt"), std::string(LUMENPANE_DEFAULT_URL).substr(0, kLimit));
  // The partial file now exists, so the next start reads it instead.
  EXPECT_EQ(Load().address, std::string(LUMENPANE_DEFAULT_URL).substr(0, kLimit));
}

}  // namespace
