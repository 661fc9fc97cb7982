// Loads the engine refuses by itself are failures like any other: an
// address on a port the engine keeps for other protocols, a redirect to one,
// and a scheme it no longer loads each give their line, the waiting screen
// and the retries, and never count as a loaded page (started with no
// argument, the help box never shows).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help_box.h"
#include "recovery_fixture.h"

namespace lumenpane::test {
namespace {

enum class Refused { kPort6000, kPort1, kRedirectToPort6000, kFtp };

struct RefusalCase {
  const char* name;
  Refused refused;
  // The reason in the line; nullptr: the engine's own words, whatever they are.
  const char* reason;
};

void PrintTo(const RefusalCase& row, std::ostream* out) {
  *out << row.name;
}

const RefusalCase kRefusalCases[] = {
    {"RestrictedPort6000", Refused::kPort6000, "the engine does not load pages from port 6000"},
    {"RestrictedPort1", Refused::kPort1, "the engine does not load pages from port 1"},
    {"RedirectToARestrictedPort", Refused::kRedirectToPort6000,
     "the engine does not load pages from port 6000"},
    {"FtpAddress", Refused::kFtp, nullptr},
};

class RefusalTest : public RecoveryTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, IsAFailureWithItsLineTheWaitingScreenAndRetriesAndNoLoadedPage) {
  const RefusalCase& row = GetParam();
  const std::string page = server_.Url(kPath);
  std::string start = page;   // the start address
  std::string failed = page;  // the address the line says could not be loaded
  switch (row.refused) {
    case Refused::kPort6000:
      start = failed = "http://127.0.0.1:6000/";
      break;
    case Refused::kPort1:
      start = failed = "http://127.0.0.1:1/";
      break;
    case Refused::kRedirectToPort6000:
      server_.Serve(kPath, HttpResponse{302, {{"Location", "http://127.0.0.1:6000/x"}}, "", false});
      failed = "http://127.0.0.1:6000/x";
      break;
    case Refused::kFtp:
      start = failed = "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/";
      break;
  }
  WriteFile(url_file(), start + "\r\n");
  LaunchScaled({});  // No argument: a page taken for loaded would bring the help box.
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";

  ASSERT_TRUE(WaitUntil([&] { return ProgramMessages().size() >= 2; }, kStartDeadline))
      << "not two failed tries: " << program().Stderr();
  EXPECT_TRUE(WaitForColour(Corners(), kWaitingColour)) << "not the waiting screen";
  const std::vector<std::string> lines = ProgramMessages();
  const std::string begins = "lumenpane: could not load " + failed + " (";
  const char* const waits[] = {"100 ms", "500 ms"};
  for (std::size_t line = 0; line < 2; ++line) {
    const std::string ends = "); loading " + start + " again in " + waits[line];
    if (row.reason != nullptr) {
      EXPECT_EQ(lines[line], begins + row.reason + ends);
    } else {
      EXPECT_EQ(lines[line].rfind(begins, 0), 0u) << lines[line];
      EXPECT_TRUE(lines[line].size() > ends.size() &&
                  lines[line].compare(lines[line].size() - ends.size(), ends.size(), ends) == 0)
          << lines[line];
    }
  }
  EXPECT_FALSE(WaitUntil([&] { return !HelpBoxGone(x(), HelpBox()); }, seconds(2)))
      << "the help box showed: a refused load was taken for a loaded page";
  EXPECT_TRUE(program().Running());
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumenpane::test
