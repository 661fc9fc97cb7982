// What the page's recovery writes and shows: its waits, its lines for each
// failure, and the waiting screen's text.
#include "core/recovery_text.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(DescribeWait, UsesTheLargestWholeUnit) {
  const struct {
    std::chrono::milliseconds wait;
    const char* text;
  } cases[] = {{1ms, "1 ms"},        {100ms, "100 ms"}, {999ms, "999 ms"}, {1s, "1 s"},
               {1500ms, "1.5 s"},    {4500ms, "4.5 s"}, {59s, "59 s"},     {1min, "1 min"},
               {150s, "2 min 30 s"}, {30min, "30 min"}, {60min, "60 min"}};
  for (const auto& row : cases) EXPECT_EQ(DescribeWait(row.wait), row.text);
}

struct NoticeCase {
  const char* name;
  FailureReport report;
  const char* line;
};

void PrintTo(const NoticeCase& row, std::ostream* out) {
  *out << row.name;
}

const char* const kStart = "http://board.example/";

const NoticeCase kNoticeCases[] = {
    {"Crashed",
     {PageFailure::kCrashed, "http://board.example/", ""},
     "the page's process ended (crashed); loading http://board.example/ again in 5 s"},
    {"MemoryLimit",
     {PageFailure::kMemoryLimit, "http://board.example/", ""},
     "the page's process ended (it used too much memory); loading http://board.example/ again "
     "in 5 s"},
    {"Unresponsive",
     {PageFailure::kUnresponsive, "http://board.example/", "30 s"},
     "the page did not respond for 30 s; its process was ended; loading http://board.example/ "
     "again in 5 s"},
    {"LoadFailed",
     {PageFailure::kLoadFailed, "http://board.example/next", "Connection refused"},
     "could not load http://board.example/next (Connection refused); loading "
     "http://board.example/ again in 5 s"},
    {"ServerError",
     {PageFailure::kServerError, "http://board.example/", "503"},
     "http://board.example/ answered with status 503; loading http://board.example/ again in 5 s"},
    {"NoResponse",
     {PageFailure::kNoResponse, "http://board.example/", "45 s"},
     "no response from http://board.example/ in 45 s; loading http://board.example/ again in "
     "5 s"},
    {"CannotShow",
     {PageFailure::kCannotShow, "http://board.example/", "status 200, application/zip"},
     "http://board.example/ sent an answer that can't be shown (status 200, application/zip); "
     "loading http://board.example/ again in 5 s"},
    {"Empty",
     {PageFailure::kEmpty, "http://board.example/", ""},
     "http://board.example/ answered with an empty page; loading http://board.example/ again in "
     "5 s"},
    {"Stalled",
     {PageFailure::kStalled, "http://board.example/", "45 s"},
     "http://board.example/ sent nothing more for 45 s; loading http://board.example/ again in "
     "5 s"},
};

class FailureNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(FailureNoticeTest, SaysWhatHappenedAndWhenThePageIsLoadedAgain) {
  EXPECT_EQ(FailureNotice(GetParam().report, kStart, 5s), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureNoticeTest, ::testing::ValuesIn(kNoticeCases),
                         [](const ::testing::TestParamInfo<NoticeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(RecoveryNotices,
     SayWhenTheNetworkOrTheServerIsBackWhenThePageIsBackAndWhenTheNetworkProcessStalled) {
  EXPECT_EQ(NetworkBackNotice(kStart), "the network is back; loading http://board.example/ now");
  EXPECT_EQ(RecoveredNotice(kStart), "http://board.example/ is shown again");
  EXPECT_EQ(ServerBackNotice(kStart),
            "the server answers again; loading http://board.example/ now");
  EXPECT_EQ(NetworkStalledNotice(30s, kStart),
            "the page's network process did not answer for 30 s and was ended; loading "
            "http://board.example/ again now");
}

TEST(WaitingText, ShowsTheAddressTheReasonAsASentenceAndTheNextTry) {
  const WaitingScreenText text = WaitingText(
      {PageFailure::kLoadFailed, "http://x/<a>?a=1&b=<2>", "\"Refused\""}, "14:05:09", 5min);
  EXPECT_EQ(text.address, "http://x/<a>?a=\u2026&b=\u2026");
  EXPECT_EQ(text.reason, "Could not load http://x/<a>?a=\u2026&b=\u2026 (\"Refused\").");
  EXPECT_EQ(text.next_try, "Next try at 14:05:09 (in 5 min).");
}

TEST(WaitingText, CapitalisesTheReasonUnlessItBeginsWithTheAddress) {
  EXPECT_EQ(WaitingText({PageFailure::kServerError, "http://x/", "503"}, "14:05:09", 5s).reason,
            "http://x/ answered with status 503.");
  EXPECT_EQ(WaitingText({PageFailure::kEmpty, "board.example/x", ""}, "14:05:09", 5s).reason,
            "board.example/x answered with an empty page.");
  EXPECT_EQ(WaitingText({PageFailure::kCrashed, "http://x/", ""}, "14:05:09", 5s).reason,
            "The page's process ended (crashed).");
  EXPECT_EQ(WaitingText({PageFailure::kCrashed, "", ""}, "14:05:09", 5s).reason,
            "The page's process ended (crashed).");
}

TEST(RestrictedPortReason, NamesThePortOfTheAddress) {
  const struct {
    const char* address;
    const char* reason;
  } cases[] = {
      {"http://127.0.0.1:6000/", "the engine does not load pages from port 6000"},
      {"http://127.0.0.1:1", "the engine does not load pages from port 1"},
      {"https://user:pw@board.example:25/x?a=b:c", "the engine does not load pages from port 25"},
      {"http://[::1]:6667/#x:1", "the engine does not load pages from port 6667"},
      {"http://[::1]/", "the engine does not load pages from that port"},
      {"http://board.example/a:b", "the engine does not load pages from that port"},
      {"board.example:6000/x", "the engine does not load pages from port 6000"},
      {"http://board.example:/", "the engine does not load pages from that port"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(RestrictedPortReason(row.address), row.reason) << row.address;
}

// A dashboard opened with a token and a password: neither is ever written
// or shown, while the page's path still is.
TEST(RecoveryTexts, NeverWriteTheAddresssSecrets) {
  const std::string secret_address = "http://kiosk:hunter2@board.example/wall?token=abc123secret";
  const std::string shown = "http://\u2026@board.example/wall?token=\u2026";
  for (PageFailure failure :
       {PageFailure::kCrashed, PageFailure::kLoadFailed, PageFailure::kServerError,
        PageFailure::kNoResponse, PageFailure::kEmpty, PageFailure::kStalled}) {
    const FailureReport report{failure, secret_address, "503"};
    const WaitingScreenText screen = WaitingText(report, "14:05:09", 5s);
    const std::string texts[] = {FailureNotice(report, secret_address, 5s), screen.address,
                                 screen.reason};
    for (const std::string& text : texts) {
      EXPECT_EQ(text.find("abc123secret"), std::string::npos) << text;
      EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
      EXPECT_EQ(text.find("kiosk"), std::string::npos) << text;
    }
    EXPECT_NE(texts[0].find("loading " + shown + " again in 5 s"), std::string::npos) << texts[0];
    EXPECT_EQ(screen.address, shown);
  }
  EXPECT_EQ(NetworkBackNotice(secret_address), "the network is back; loading " + shown + " now");
  EXPECT_EQ(ServerBackNotice(secret_address),
            "the server answers again; loading " + shown + " now");
  EXPECT_EQ(RecoveredNotice(secret_address), shown + " is shown again");
  EXPECT_EQ(NetworkStalledNotice(30s, secret_address).find("abc123secret"), std::string::npos);
}

}  // namespace
