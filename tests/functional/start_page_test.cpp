// The start-page file url.txt: its first line is the page shown; a missing
// file is made with the default address.
#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "pages.h"
#include "program_test.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{210, 120, 30};

class StartPageTest : public ProgramTest {
 protected:
  void SetUp() override { StartDisplay(1920, 1080); }
};

TEST_F(StartPageTest, MissingFileIsCreatedWithTheDefaultAddress) {
  ASSERT_FALSE(std::filesystem::exists(url_file()));
  Launch();
  std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no window appeared";

  ASSERT_TRUE(std::filesystem::is_regular_file(url_file()));
  EXPECT_EQ(ReadFile(url_file()), "http://" + kHomeHost + "/en\r\n");
  // The page can't load here (no network); the window covers the screen all the same.
  EXPECT_EQ(ToString(window->geometry), ToString(ScreenArea()));
  EXPECT_TRUE(program().Running());
  // Nothing about the file; the only lines are the tries to load the page.
  for (const std::string& line : ProgramMessages())
    EXPECT_EQ(line.rfind("lumenpane: could not load http://" + kHomeHost + "/en (", 0), 0u) << line;
  // A first start: the libraries below the engine find the program's cache
  // folder made for them.
  EXPECT_EQ(program().Stderr().find("cache"), std::string::npos) << program().Stderr();
}

// How the first line of url.txt may end, and what may follow it.
struct LineCase {
  const char* name;
  std::string_view after_address;
};

class StartPageLineTest : public StartPageTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(StartPageLineTest, ShowsThePageOnTheFirstLineAndLeavesTheFileAlone) {
  const std::string text =
      WritePage(SolidPage(kPageColour)) + std::string(GetParam().after_address);
  WriteFile(url_file(), text);
  Launch({"x"});
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";

  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour))
      << "corners and centre: " << ColoursAt(CornersAndCentre());
  EXPECT_EQ(ReadFile(url_file()), text);
  EXPECT_TRUE(ProgramMessages().empty()) << program().Stderr();
}

INSTANTIATE_TEST_SUITE_P(LineEnds, StartPageLineTest,
                         ::testing::Values(LineCase{"CrLf", "\r\n"}, LineCase{"Lf", "\n"},
                                           LineCase{"Cr", "\r"}, LineCase{"NoLineEnd", ""},
                                           LineCase{"MoreLines", "\r\nhttp://other.invalid/\r\n"},
                                           LineCase{"Nul", std::string_view("\0junk", 5)}),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumenpane::test
