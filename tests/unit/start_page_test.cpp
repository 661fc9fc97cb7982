#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

TEST(StartPageFile, NewFileGetsTheRightsOfAPlainCreateAndNoTemporaryFileIsLeft) {
  Folder dir;
  mode_t previous = umask(022);
  Outcome outcome = Load();
  umask(previous);
  EXPECT_EQ(outcome.address, LUMENPANE_DEFAULT_URL);
  struct stat info{};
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

}  // namespace
