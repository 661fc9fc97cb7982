// The renewal never thrashes: a page that settles above the ceiling moves
// the ceiling (one line says so) and is not renewed for it, and a renewal
// whose start address fails is given up within its bound while the shown
// page stays; the shown page is measured again and a later renewal succeeds
// once the server answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "renewal_fixture.h"

namespace lumenpane::test {
namespace {

// At the 0.1 time scale: settled after 12 s, renewals 30 s apart, given up after 12 s.
constexpr const char* kTimeScale = "0.1";
// Longer than a settle and two spacings.
constexpr seconds kWatchAfterMove{75};

unsigned MbIn(const std::string& line) {
  const std::size_t at = line.find("used ");
  return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(line.substr(at + 5)));
}

TEST_F(RenewalTest, APageThatSettlesAboveTheCeilingMovesItAndIsNotRenewedForIt) {
  ServePage(GrowingPageOptions{milliseconds(0), false, 240, false});  // about 500 MB, then still
  LaunchOptions options;
  options.arguments = {"x"};
  options.environment["LUMENPANE_TEST_RENEWAL_CEILING_MB"] = "300";
  options.environment["LUMENPANE_TEST_RECOVERY_TIME_SCALE"] = kTimeScale;
  Launch(std::move(options));
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  const std::string moved =
      "lumenpane: The page settled at [0-9]+ MB, above the renewal's ceiling of 300 MB; "
      "the ceiling is now [0-9]+ MB";
  ASSERT_TRUE(WaitUntil([&] { return !LinesLike(moved).empty(); }, seconds(90)))
      << "no line that the ceiling moved\n"
      << program().Stderr();
  const std::size_t renewals_by_then = RenewalLines().size();
  EXPECT_LE(renewals_by_then, 1u);
  std::this_thread::sleep_for(kWatchAfterMove);
  EXPECT_EQ(RenewalLines().size(), renewals_by_then) << program().Stderr();
  EXPECT_EQ(LinesLike(moved).size(), 1u) << program().Stderr();
}

TEST_F(RenewalTest, ARenewalThatCannotLoadIsGivenUpAndALaterOneSucceeds) {
  ServePage(GrowingPageOptions{});
  LaunchOptions options;
  options.arguments = {"x"};
  options.environment["LUMENPANE_TEST_RENEWAL_CEILING_MB"] = "300";
  options.environment["LUMENPANE_TEST_RECOVERY_TIME_SCALE"] = kTimeScale;
  Launch(std::move(options));
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  const std::vector<Point> points = CornersAndCentre();
  ASSERT_TRUE(WaitForColour(points, kPageColour)) << ColoursAt(points);
  server_.Down();

  const std::string given_up =
      "lumenpane: The page's process used [0-9]+ MB, but its renewal did not show the page "
      "within 12 s; the page stays as it is and is renewed later";
  std::vector<std::string> wrong;
  int samples = 0;
  const bool gave_up = WaitUntil(
      [&] {
        ++samples;
        if (!WaitForColour(points, kPageColour, milliseconds(0)))
          wrong.push_back(std::to_string(samples) + ": " + ColoursAt(points));
        return !LinesLike(given_up).empty();
      },
      seconds(90), kSampleEvery);
  ASSERT_TRUE(gave_up) << "the renewal was not given up\n" << program().Stderr();
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << samples
                             << " screenshots showed something else, first: " << wrong.front();
  EXPECT_TRUE(RenewalLines().empty()) << program().Stderr();

  server_.Up();
  ASSERT_TRUE(WaitUntil([&] { return !RenewalLines().empty(); }, seconds(90)))
      << "no renewal once the server answered\n"
      << program().Stderr();
  EXPECT_TRUE(WaitForColour(points, kPageColour, seconds(5))) << ColoursAt(points);
  // Measured again: the later renewal saw the page larger than the first.
  EXPECT_GT(MbIn(RenewalLines().front()), MbIn(LinesLike(given_up).front())) << program().Stderr();
  EXPECT_EQ(LinesLike(given_up).size(), 1u) << program().Stderr();
}

}  // namespace
}  // namespace lumenpane::test
