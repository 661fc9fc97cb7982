#include "core/line_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Lines = std::vector<std::string>;

// A limit with 3 free lines and a minute between lines after them, on a
// clock of the test's own.
class LineLimitTest : public testing::Test {
 protected:
  Lines Offer(const std::string& kind, const std::string& line) {
    return limit_.Offer(kind, line, now_);
  }
  Lines Due() { return limit_.Due(now_); }
  void Pass(LineLimit::Clock::duration time) { now_ += time; }

  LineLimit limit_{3, seconds(60)};
  LineLimit::Clock::time_point now_{seconds(1000)};
};

TEST_F(LineLimitTest, TheFirstFewOfAKindAreWrittenAsTheyCome) {
  EXPECT_EQ(Offer("alert", "a1"), Lines{"a1"});
  EXPECT_EQ(Offer("alert", "a2"), Lines{"a2"});
  EXPECT_EQ(Offer("print", "p1"), Lines{"p1"});  // another kind counts apart
  EXPECT_EQ(Offer("alert", "a3"), Lines{"a3"});
  EXPECT_EQ(Offer("alert", "a4"), Lines{});
  EXPECT_EQ(Offer("print", "p2"), Lines{"p2"});
  EXPECT_TRUE(limit_.NextDue().has_value());
  EXPECT_EQ(Due(), Lines{});
}

// A loop of dialogs every 10 ms for 20 s: 3 lines, then one a minute later
// that counts the rest; while it goes on, one a minute.
TEST_F(LineLimitTest, ALoopWritesOneLineAMinuteThatCountsTheRest) {
  std::size_t written = 0;
  for (int i = 0; i < 2000; ++i) {
    written += Offer("alert", "alert " + std::to_string(i)).size();
    written += Due().size();
    Pass(milliseconds(10));
  }
  EXPECT_EQ(written, 3u);
  const LineLimit::Clock::time_point first = now_ - milliseconds(20000);
  ASSERT_TRUE(limit_.NextDue());
  EXPECT_EQ(*limit_.NextDue(), first + milliseconds(20) + seconds(60))
      << "a minute after the third";

  Pass(*limit_.NextDue() - now_ - milliseconds(1));
  EXPECT_EQ(Due(), Lines{});
  Pass(milliseconds(1));
  EXPECT_EQ(Due(), Lines{"alert 1999 (1996 more lines like this one were left out before it)"});
  EXPECT_EQ(limit_.NextDue(), std::nullopt);

  // Going on: the next minute's line counts only what came after.
  Offer("alert", "x");
  Offer("alert", "y");
  EXPECT_EQ(Offer("alert", "z"), Lines{});
  Pass(seconds(59));
  EXPECT_EQ(Due(), Lines{});
  Pass(seconds(1));
  EXPECT_EQ(Due(), Lines{"z (2 more lines like this one were left out before it)"});
}

TEST_F(LineLimitTest, OneLineLeftOutIsWrittenAsItWas) {
  for (const char* line : {"1", "2", "3", "4"}) Offer("download", line);
  Pass(seconds(60));
  EXPECT_EQ(Due(), Lines{"4"});
  Pass(seconds(30));
  EXPECT_EQ(Offer("download", "5"), Lines{});
  Pass(seconds(30));
  EXPECT_EQ(Due(), Lines{"5"});
}

// After a whole quiet interval with nothing left out, a kind is free again;
// a quiet stretch with lines still to count is not.
TEST_F(LineLimitTest, AQuietKindStartsAfresh) {
  for (const char* line : {"1", "2", "3", "4"}) Offer("alert", line);
  Pass(seconds(120));
  EXPECT_EQ(Offer("alert", "5"), Lines{}) << "written before the count of those left out";
  EXPECT_EQ(Due(), Lines{"5 (1 more line like this one was left out before it)"});
  Pass(seconds(59));
  EXPECT_EQ(Offer("alert", "6"), Lines{});
  Pass(seconds(1));
  EXPECT_EQ(Due(), Lines{"6"});
  Pass(seconds(60));
  EXPECT_EQ(Offer("alert", "7"), Lines{"7"});
  EXPECT_EQ(Offer("alert", "8"), Lines{"8"});
  EXPECT_EQ(Offer("alert", "9"), Lines{"9"});
  EXPECT_EQ(Offer("alert", "10"), Lines{});
}

// Each kind is due at its own time, and the earliest decides NextDue.
TEST_F(LineLimitTest, KindsAreDueAtTheirOwnTimes) {
  for (const char* line : {"a", "a", "a", "a"}) Offer("alert", line);
  Pass(seconds(30));
  for (const char* line : {"p", "p", "p", "p", "p"}) Offer("print", line);
  ASSERT_TRUE(limit_.NextDue());
  EXPECT_EQ(*limit_.NextDue(), now_ + seconds(30));
  Pass(seconds(30));
  EXPECT_EQ(Due(), Lines{"a"});
  ASSERT_TRUE(limit_.NextDue());
  EXPECT_EQ(*limit_.NextDue(), now_ + seconds(30));
  Pass(seconds(30));
  EXPECT_EQ(Due(), Lines{"p (1 more line like this one was left out before it)"});
}

}  // namespace
