// Under the real xsecurelock, with the package's saver module: the locker
// runs the program in its saver window, in the home folder, and ends it
// when it ends itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pages.h"
#include "process_tree.h"
#include "program_test.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

constexpr Rgb kPageColour{90, 40, 170};
const fs::path kLocker = "/usr/bin/xsecurelock";

class XSecureLockTest : public ProgramTest {
 protected:
  void SetUp() override {
    // A missing locker fails the test instead of skipping it, and the fatal failure in SetUp keeps
    // the body from running.
    ASSERT_TRUE(fs::exists(kLocker)) << "xsecurelock is not installed";
    StartDisplay(1024, 768);
  }

  // Matches on the executable's resolved path, so other processes running in the home folder are
  // not counted.
  std::vector<std::string> ProgramsInHome() {
    std::vector<std::string> found;
    for (const ProcessInfo& process : ProcessesIn(home_dir()))
      if (process.executable == fs::canonical(program_binary()))
        found.push_back(process.ToString());
    return found;
  }
};

TEST_F(XSecureLockTest, RunsThePageOfTheHomeFolderAndEndsIt) {
  // The page is named only in the home folder's file, without UsePage, so its colour on screen
  // shows that this file was read.
  WriteFile(home_dir() / "url.txt", WritePage(SolidPage(kPageColour)) + "\r\n");
  LaunchOptions options;
  options.binary = kLocker;
  options.environment["XSECURELOCK_SAVER"] = CopyIntoTestFolder(LUMENPANE_SAVER_MODULE).string();
  RunAsNobodyUnderRoot(options);
  // The folder of the program under test comes first, ahead of any installed copy in a name
  // lookup.
  options.environment["PATH"] =
      program_binary().parent_path().string() + ":" + std::string(std::getenv("PATH"));
  Launch(std::move(options));

  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour))
      << ColoursAt(CornersAndCentre()) << "\nxsecurelock:\n"
      << program().Stderr();
  EXPECT_EQ(ProgramsInHome().size(), 1u) << "the program does not run in the home folder";

  // program() is the locker here, since options.binary was replaced; the page's own process is not
  // signalled directly.
  program().Signal(SIGTERM);
  std::vector<std::string> left;
  EXPECT_TRUE(WaitUntil(
      [&] {
        // Kept outside the lambda so that a timeout can list the last poll's survivors.
        left = ProgramsInHome();
        return left.empty();
      },
      kExitDeadline))
      << "still running: " << ::testing::PrintToString(left);
}

}  // namespace
}  // namespace lumenpane::test
