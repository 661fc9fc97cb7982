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
#include "start_page_load.h"
#include "system/exceptions.h"

namespace {

using namespace std::string_literals;
using lumenpane::test::DropRoot;
using lumenpane::test::Folder;
using lumenpane::test::Load;
using lumenpane::test::LoadInChild;
using lumenpane::test::Names;
using lumenpane::test::Outcome;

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
  struct stat before{};
  ASSERT_EQ(stat("url.txt", &before), 0);
  // In a child with an alarm: a FIFO opened for reading would wait for ever.
  Outcome outcome = LoadInChild([] { alarm(10); });
  EXPECT_EQ(outcome.failure_class, "EFOpenError");
  EXPECT_EQ(outcome.message,
            "Cannot open file \"" + dir.File("url.txt") + "\". Not a regular file");
  struct stat after{};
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
