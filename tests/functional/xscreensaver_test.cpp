// Under the real xscreensaver: a home whose .xscreensaver is the README's,
// written by the README's own line. Activated, the saver runs the program
// in its window and the page fills the screen; deactivated, it ends the
// program, and nothing of it is left running.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pages.h"
#include "process_tree.h"
#include "program_test.h"
#include "x_screen.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

constexpr Rgb kPageColour{30, 170, 110};
const fs::path kSaver = "/usr/bin/xscreensaver";
const fs::path kSaverCommand = "/usr/bin/xscreensaver-command";
// For the saver to take a command: a few of xscreensaver-command's own waits
// for its answer (10 s each).
constexpr milliseconds kSaverDeadline = seconds(45);

// The README's ~/.xscreensaver, word for word: the fenced block that holds
// the `programs:` line with the hack, and the shell line that writes it.
struct ReadmeRecipe {
  std::string file;
  std::string command;
};

ReadmeRecipe ReadReadmeRecipe() {
  std::ifstream readme(LUMENPANE_README);
  ReadmeRecipe recipe;
  std::string block;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("```", 0) == 0) {
      if (inside && recipe.file.empty() && block.find("programs: lumenpane") != std::string::npos)
        recipe.file = block;
      inside = !inside;
      block.clear();
      continue;
    }
    if (!inside) continue;
    block += line + "\n";
    const std::string target = "> ~/.xscreensaver";
    if (recipe.command.empty() && line.size() > target.size() &&
        line.compare(line.size() - target.size(), target.size(), target) == 0)
      recipe.command = line;
  }
  return recipe;
}

// Processes that run in `dir` and are not xscreensaver's own: the hack and
// whatever it started.
std::vector<std::string> ProcessesOfTheHackIn(const fs::path& dir) {
  std::vector<std::string> found;
  for (const ProcessInfo& process : ProcessesIn(dir))
    if (process.executable.filename().string().rfind("xscreensaver", 0) != 0)
      found.push_back(process.ToString());
  return found;
}

class XScreenSaverTest : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kSaver)) << "xscreensaver is not installed";
    StartDisplay(1024, 768);
  }

  // Runs xscreensaver-command with `verb`; true when the saver took it.
  bool Tell(const std::string& verb) {
    ProcessOptions options;
    options.binary = kSaverCommand;
    options.arguments = {verb};
    options.working_directory = "/";
    options.environment = {{"DISPLAY", server().display_name()}, {"PATH", "/usr/bin:/bin"}};
    options.stdout_file = "/dev/null";
    options.stderr_file = "/dev/null";
    ChildProcess command(std::move(options));
    std::optional<ExitStatus> status = command.WaitForExit(kSaverDeadline);
    return status && status->ToString() == "exit code 0";
  }
};

TEST_F(XScreenSaverTest, RunsTheProgramAsItsHackAndEndsIt) {
  UsePage(SolidPage(kPageColour));
  const ReadmeRecipe recipe = ReadReadmeRecipe();
  ASSERT_NE(recipe.file, "") << "no ~/.xscreensaver in " << LUMENPANE_README;
  ASSERT_NE(recipe.command, "") << "no line that writes ~/.xscreensaver in " << LUMENPANE_README;
  {
    ProcessOptions options;
    options.binary = "/bin/sh";
    options.arguments = {"-c", recipe.command};
    options.working_directory = "/";
    options.environment = {{"HOME", home_dir().string()}, {"PATH", "/usr/bin:/bin"}};
    options.stdout_file = "/dev/null";
    options.stderr_file = "/dev/null";
    ChildProcess writer(std::move(options));
    ASSERT_TRUE(writer.WaitForExit(kExitDeadline)) << recipe.command;
  }
  EXPECT_EQ(ReadFile(home_dir() / ".xscreensaver"), recipe.file)
      << "the README's line writes another file than the one it shows: " << recipe.command;
  WriteFile(home_dir() / ".xscreensaver", recipe.file);
  LaunchOptions options;
  options.binary = kSaver;
  options.arguments = {"-no-splash", "-verbose"};
  // The saver runs its hacks from its PATH, and none as root.
  RunAsNobodyUnderRoot(options);
  options.environment["PATH"] =
      program_binary().parent_path().string() + ":" + std::string(std::getenv("PATH"));
  Launch(std::move(options));

  // 1. Blank: the saver starts the program in its window over the screen.
  // xscreensaver-command gives up on an answer after 10 s, which a busy
  // machine's saver may take: a command is told again until the saver has
  // answered it or done it.
  ASSERT_TRUE(
      WaitUntil([&] { return Tell("-activate") || !ProcessesOfTheHackIn(work_dir()).empty(); },
                kSaverDeadline))
      << "xscreensaver did not take -activate:\n"
      << program().Stderr();
  // The saver first fades the screen out and probes for a GL visual, which a
  // busy machine stretches past 20 s: the hack is waited for a minute, and
  // the program's own start is given its whole deadline from when it runs.
  ASSERT_TRUE(WaitUntil([&] { return !ProcessesOfTheHackIn(work_dir()).empty(); }, seconds(60)))
      << "no hack runs; xscreensaver:\n"
      << program().Stderr();
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour))
      << ColoursAt(CornersAndCentre()) << "\nxscreensaver:\n"
      << program().Stderr();

  // 2. Unblank: the saver ends the program, and nothing of it stays.
  ASSERT_TRUE(
      WaitUntil([&] { return Tell("-deactivate") || ProcessesOfTheHackIn(work_dir()).empty(); },
                kSaverDeadline))
      << "xscreensaver did not take -deactivate:\n"
      << program().Stderr();
  std::vector<std::string> left;
  EXPECT_TRUE(WaitUntil(
      [&] {
        left = ProcessesOfTheHackIn(work_dir());
        return left.empty();
      },
      kExitDeadline))
      << "still running: " << ::testing::PrintToString(left);
  // The saver fades its last picture out (the README's file leaves fading on).
  EXPECT_TRUE(WaitUntil([&] { return PixelAt(x(), 512, 384) != kPageColour; }, kExitDeadline))
      << "the page still shows";
  EXPECT_TRUE(program().Running()) << "xscreensaver itself ended:\n" << program().Stderr();
}

}  // namespace
}  // namespace lumenpane::test
