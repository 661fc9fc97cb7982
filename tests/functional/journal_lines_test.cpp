// Where standard error is the journal's stream (JOURNAL_STREAM names its
// device and inode, as systemd sets it for a unit), each of the program's
// lines begins with its priority: "<3>" for a failure, "<4>" for a warning,
// "<6>" for the recovery's news. Where JOURNAL_STREAM names another file
// (standard error sent elsewhere), the lines are as on a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "recovery_fixture.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

// The error box's line for a url.txt whose first line is empty.
const std::string kEmptyAddress = "lumenpane: The address is empty.";

// Which of the program's streams JOURNAL_STREAM names.
enum class Named { kStandardError, kStandardOutput };

struct Line {
  std::string priority;  // "<3>", or empty
  std::string text;      // from "lumenpane: " on
};

// The program's lines, each with the priority it began with.
std::vector<Line> ProgramLines(const std::string& errors) {
  std::vector<Line> lines;
  std::istringstream input(errors);
  for (std::string line; std::getline(input, line);) {
    if (line.rfind("lumenpane: ", 0) == 0) {
      lines.push_back({"", line});
    } else if (line.size() > 3 && line[0] == '<' && line[2] == '>' &&
               line.compare(3, 11, "lumenpane: ") == 0) {
      lines.push_back({line.substr(0, 3), line.substr(3)});
    }
  }
  return lines;
}

class JournalLinesTest : public RecoveryTest, public ::testing::WithParamInterface<Named> {
 protected:
  void SetUp() override {}  // each case starts the display, or not, itself

  // The priority a line of `journal_priority` carries in this case.
  std::string Expected(const std::string& journal_priority) const {
    return GetParam() == Named::kStandardError ? journal_priority : "";
  }

  // Starts the program through a shell that sets JOURNAL_STREAM to the
  // device and inode of the stream this case names, as systemd does; with
  // an argument, so that no help box shows.
  void LaunchNamingStream(LaunchOptions options = {}) {
    options.arguments = {"x"};
    const fs::path script = tmp_dir().parent_path() / "with-journal-stream";
    const int fd = GetParam() == Named::kStandardError ? 2 : 1;
    WriteFile(script, "#!/bin/sh\nJOURNAL_STREAM=$(stat -L -c %d:%i /proc/$$/fd/" +
                          std::to_string(fd) + ") exec \"" + program_binary().string() +
                          "\" \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    options.binary = script;
    options.environment[kTimeScaleVariable] = kTimeScale;
    Launch(std::move(options));
  }

  // Every line about the machine or the user (no sandbox, running as root)
  // is a warning.
  void ExpectMachineLinesAreWarnings() {
    for (const Line& line : ProgramLines(program().Stderr()))
      if (line.text.rfind(kNoSandboxNotice, 0) == 0 || line.text == kRootNotice) {
        EXPECT_EQ(line.priority, Expected("<4>")) << line.text;
      }
  }

  // The lines about the page.
  std::vector<Line> PageLines() {
    std::vector<Line> lines;
    for (const Line& line : ProgramLines(program().Stderr()))
      if (line.text.find(server_.Url(kPath)) != std::string::npos) lines.push_back(line);
    return lines;
  }
};

TEST_P(JournalLinesTest, PageFailureIsAFailureAndItsRecoveryIsNews) {
  StartDisplay(800, 600);
  WriteFile(url_file(), server_.Url(kPath) + kQuery + "\r\n");
  server_.Serve(kPath, HttpResponse::Html(SolidPage(kPageColour)));
  server_.Down();
  LaunchNamingStream();
  ASSERT_TRUE(WaitUntil([&] { return !PageLines().empty(); }, kStartDeadline))
      << program().Stderr();
  server_.Up();
  ASSERT_TRUE(WaitUntil([&] { return PageLines().back().text.ends_with(" is shown again"); },
                        kStartDeadline))
      << program().Stderr();

  const std::vector<Line> lines = PageLines();
  EXPECT_EQ(lines.front().text.rfind("lumenpane: could not load ", 0), 0u) << lines.front().text;
  EXPECT_EQ(lines.front().priority, Expected("<3>")) << program().Stderr();
  EXPECT_EQ(lines.back().priority, Expected("<6>")) << program().Stderr();
  for (const Line& line : lines)
    EXPECT_EQ(line.priority,
              line.text.find(" again in ") != std::string::npos ? Expected("<3>") : Expected("<6>"))
        << line.text;
  ExpectMachineLinesAreWarnings();
}

TEST_P(JournalLinesTest, HomeThatCantBeWrittenIsAWarning) {
  StartDisplay(800, 600);
  UsePage(SolidPage(kPageColour));
  LaunchOptions options;
  // Root may write anywhere: as root the program runs as nobody here.
  RunAsNobodyUnderRoot(options);
  std::vector<fs::path> read_only;
  for (const char* folder : {".local/share", ".local", ".cache", ".config", ""})
    if (fs::exists(home_dir() / folder)) read_only.push_back(home_dir() / folder);
  for (const fs::path& folder : read_only)
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  LaunchNamingStream(std::move(options));
  const bool shown = WaitForColour(CornersAndCentre(), kPageColour);
  // Writable again, so that the test's folder can be removed.
  for (const fs::path& folder : read_only) fs::permissions(folder, fs::perms::owner_all);
  ASSERT_TRUE(shown) << ColoursAt(CornersAndCentre());

  bool said = false;
  for (const Line& line : ProgramLines(program().Stderr())) {
    if (line.text.rfind("lumenpane: Cookies and local storage are not kept: ", 0) != 0) continue;
    said = true;
    EXPECT_EQ(line.priority, Expected("<4>")) << line.text;
  }
  EXPECT_TRUE(said) << program().Stderr();
  ExpectMachineLinesAreWarnings();
}

TEST_P(JournalLinesTest, StartPageErrorIsAFailure) {
  StartDisplay(800, 600);
  WriteFile(url_file(), "\r\n");
  LaunchNamingStream();
  ASSERT_TRUE(WaitForErrorBox()) << program().Stderr();
  // The line comes before the box.
  std::vector<Line> said;
  for (const Line& line : ProgramLines(program().Stderr()))
    if (line.text == kEmptyAddress) said.push_back(line);
  ASSERT_EQ(said.size(), 1u) << program().Stderr();
  EXPECT_EQ(said[0].priority, Expected("<3>")) << program().Stderr();
  ExpectMachineLinesAreWarnings();
}

TEST_P(JournalLinesTest, FailedStartIsAFailure) {
  // No display at all: the start fails, in one line.
  LaunchNamingStream();
  ASSERT_TRUE(program().WaitForExit(kExitDeadline)) << "the program still runs";
  ASSERT_TRUE(WaitUntil([&] { return program().OutputEnded(); }, seconds(5)));
  const std::vector<Line> lines = ProgramLines(program().Stderr());
  ASSERT_EQ(lines.size(), 1u) << program().Stderr();
  EXPECT_EQ(lines[0].text.rfind("lumenpane: Exception EOSError in module ", 0), 0u)
      << lines[0].text;
  EXPECT_EQ(lines[0].priority, Expected("<3>")) << lines[0].text;
}

INSTANTIATE_TEST_SUITE_P(, JournalLinesTest,
                         ::testing::Values(Named::kStandardError, Named::kStandardOutput),
                         [](const ::testing::TestParamInfo<Named>& info) {
                           return info.param == Named::kStandardError ? "StandardErrorIsTheJournal"
                                                                      : "StandardErrorIsElsewhere";
                         });

}  // namespace
}  // namespace lumenpane::test
