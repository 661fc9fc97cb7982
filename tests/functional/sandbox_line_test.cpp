// The line that says the page runs without a sandbox names the cause where
// it is not bubblewrap's own: a /.flatpak-info file at the root, which makes
// the engine take the system for a Flatpak sandbox, and a chroot. Each case
// runs the program in a root of the test's own (a private mount namespace),
// so the real root is never touched; skipped where one can't be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pages.h"
#include "private_root.h"
#include "program_test.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{150, 90, 30};

class SandboxLineTest : public ProgramTest {
 protected:
  // Starts the program in a root of its own with `added_files`, as the
  // test's user or, under root, as nobody when `as_nobody`. False (and the
  // test skipped) where that root can't be made.
  bool LaunchInPrivateRoot(std::vector<std::string> added_files, bool as_nobody) {
    const std::filesystem::path scratch = tmp_dir() / "private-root";
    std::filesystem::create_directories(scratch);
    root_ = std::make_unique<PrivateRoot>(scratch, std::move(added_files));
    if (std::string why = root_->WhyNot(); !why.empty()) {
      why_not_ = "a root of the test's own can't be made here (" + why + ")";
      return false;
    }
    StartDisplay(1280, 720);
    UsePage(SolidPage(kPageColour));
    LaunchOptions options;
    options.arguments = {"x"};
    if (as_nobody) RunAsNobodyUnderRoot(options);
    as_root_ = ::geteuid() == 0 && !as_nobody;
    options.pre_exec = root_->Entry(work_dir(), std::move(options.pre_exec));
    Launch(std::move(options));
    return true;
  }

  // The page shows, and the program said `notice` (after the root line, as root).
  void ExpectPageAndLine(const std::string& notice) {
    ASSERT_TRUE(WaitForMainWindow()) << "no window appeared: " << program().Stderr();
    ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());
    std::vector<std::string> lines;
    if (as_root_) lines.push_back(kRootNotice);
    lines.push_back(kNoSandboxNotice + notice);
    EXPECT_EQ(AllProgramMessages(), lines) << program().Stderr();
  }

  std::unique_ptr<PrivateRoot> root_;
  std::string why_not_;
  bool as_root_ = false;
};

TEST_F(SandboxLineTest, AFlatpakFileAtTheRootIsNamedWithHowToRemoveIt) {
  if (!LaunchInPrivateRoot({"/.flatpak-info"}, false)) GTEST_SKIP() << why_not_;
  ExpectPageAndLine(
      "/.flatpak-info exists, so the engine takes this system for a Flatpak sandbox and starts "
      "the page's processes without a sandbox of their own; unless Lumenpane runs inside "
      "Flatpak, remove that file (as root: rm /.flatpak-info)");
}

// A normal user in a chroot: the kernel lets it make no user namespace,
// which bubblewrap blames on the kernel's settings; the line names the chroot.
TEST_F(SandboxLineTest, AChrootIsNamedAsTheCause) {
  if (!LaunchInPrivateRoot({}, true)) GTEST_SKIP() << why_not_;
  ExpectPageAndLine(
      "it runs in a chroot, where the kernel lets no normal user make the namespaces bubblewrap "
      "needs");
}

}  // namespace
}  // namespace lumenpane::test
