// A home folder that can't be written (read-only, or another user's): the
// page still shows, nothing is kept, and one line says so in place of the
// warnings of the engine and the libraries below it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pages.h"
#include "program_test.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

constexpr Rgb kPageColour{150, 90, 180};

// Makes `folders` read-only while it lives, so that the test's folder can
// be removed however the test ends.
class ReadOnlyFolders {
 public:
  explicit ReadOnlyFolders(std::vector<fs::path> folders) : folders_(std::move(folders)) {
    for (const fs::path& folder : folders_)
      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  ~ReadOnlyFolders() {
    for (const fs::path& folder : folders_) fs::permissions(folder, fs::perms::owner_all);
  }
  ReadOnlyFolders(const ReadOnlyFolders&) = delete;
  ReadOnlyFolders& operator=(const ReadOnlyFolders&) = delete;

 private:
  std::vector<fs::path> folders_;
};

class UnwritableHomeTest : public ProgramTest {};

TEST_F(UnwritableHomeTest, ShowsThePageWithOneLineThatNothingIsKept) {
  StartDisplay(800, 600);
  UsePage(SolidPage(kPageColour));
  LaunchOptions options;
  options.arguments = {"x"};
  // Root may write anywhere: as root the program runs as nobody here.
  RunAsNobodyUnderRoot(options);
  const ReadOnlyFolders read_only({home_dir() / ".local/share", home_dir() / ".local",
                                   home_dir() / ".cache", home_dir() / ".config", home_dir()});
  Launch(std::move(options));

  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());
  EXPECT_EQ(ProgramMessages(),
            std::vector<std::string>{"lumenpane: Cookies and local storage are not kept: " +
                                     (home_dir() / ".local/share/lumenpane").string() +
                                     " can't be written (Permission denied)"})
      << program().Stderr();
  // No other word about the home folder: no warning of the engine's, nor of
  // Mesa's shader cache, nor of the cookie store.
  const std::string errors = program().Stderr();
  const std::string home = home_dir().string();
  std::size_t mentions = 0;
  for (std::size_t at = errors.find(home); at != std::string::npos; at = errors.find(home, at + 1))
    ++mentions;
  EXPECT_EQ(mentions, 1u) << errors;
  EXPECT_TRUE(fs::is_empty(home_dir() / ".cache"));
  EXPECT_TRUE(fs::is_empty(home_dir() / ".local/share"));
}

}  // namespace
}  // namespace lumenpane::test
