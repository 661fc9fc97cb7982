/*
 * Fixed inputs and exact expected texts pin down four text functions: two build error messages,
 * two tidy text. ErrorBoxText and ApplicationErrorText treat closing punctuation differently, so
 * one message can end differently in each.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

namespace {

struct FullStopCase {
  const char* message;
  const char* text;
};

// A full stop is added after a last character whose code is above ".".
const FullStopCase kFullStopCases[] = {
    {"", ""},
    {"Stream write error", "Stream write error."},
    {"Error 42", "Error 42."},
    {"Done.", "Done."},
    {"List index out of bounds (0)", "List index out of bounds (0)"},
    {"Stop!", "Stop!"},
    {"a-", "a-"},
    {"a,", "a,"},
    {"Cannot open file \"/x/url.txt\". ", "Cannot open file \"/x/url.txt\". "},
    {"ends in a slash/", "ends in a slash/."},
    {"ends in a colon:", "ends in a colon:."},
    {"caf\xC3\xA9", "caf\xC3\xA9."},
};

// Space, "!", ")", "," and "-" have codes below the full stop (0x2E), so they stay as they are;
// "/" (0x2F) and ":" lie above it. The last byte of the accented letter, 0xA9, must count as 169,
// not as a negative char.
TEST(ErrorBoxText, AddsAFullStopAfterLettersAndDigitsOnly) {
  for (const FullStopCase& row : kFullStopCases)
    EXPECT_EQ(ErrorBoxText(row.message), row.text) << "message: " << row.message;
}

TEST(ApplicationErrorText, NamesClassModuleOffsetAndMessage) {
  // The offset has eight upper-case hex digits, padded with zeros: 0x1A2B gives 00001A2B. An empty
  // message gets no full stop.
  EXPECT_EQ(ApplicationErrorText("EOSError", {"lumenpane", 0x1A2B}, "Cannot open display \":9\""),
            "Exception EOSError in module lumenpane at 00001A2B.\r\n"
            "Cannot open display \":9\".\r\n");
  EXPECT_EQ(ApplicationErrorText("EReadError", {"libx.so.1", 0xDEADBEEF}, "Bad."),
            "Exception EReadError in module libx.so.1 at DEADBEEF.\r\nBad.\r\n");
  EXPECT_EQ(ApplicationErrorText("Exception", {"lumenpane", 0}, ""),
            "Exception Exception in module lumenpane at 00000000.\r\n\r\n");
  // Unlike the error box, anything but a full stop gets one.
  EXPECT_EQ(ApplicationErrorText("E", {"m", 1}, "(0)"),
            "Exception E in module m at 00000001.\r\n(0).\r\n");
}

TEST(TrimSystemDescription, DropsTrailingBlanksControlsAndFullStops) {
  // A description of 255 characters is kept whole, while one of 256 gives an empty text.
  const std::pair<std::string, std::string> rows[] = {
      {"Permission denied", "Permission denied"},
      {"Access is denied.\r\n", "Access is denied"},
      {"Disk full . . .  ", "Disk full"},
      {"Mid. sentence", "Mid. sentence"},
      {"...", ""},
      {"", ""},
      {std::string(255, 'x'), std::string(255, 'x')},
      {std::string(256, 'x'), ""},
  };
  for (const auto& [description, trimmed] : rows)
    EXPECT_EQ(TrimSystemDescription(description), trimmed) << description;
}

TEST(OneLine, JoinsLinesWithSingleSpaces) {
  // A CR LF pair becomes one space, and the pair at the end leaves none.
  EXPECT_EQ(OneLine("Exception E in module m at 00000001.\r\nBad.\r\n"),
            "Exception E in module m at 00000001. Bad.");
  EXPECT_EQ(OneLine("plain"), "plain");
  EXPECT_EQ(OneLine("a\nb\rc"), "a b c");
}

}  // namespace
