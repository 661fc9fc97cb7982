// Emoji in colour where a colour emoji font is installed (Debian's
// fonts-noto-color-emoji, which the package recommends): one that the text
// font lacks, and one written with the emoji presentation selector (U+FE0F).
// A screenshot counts the pixels of the emoji's yellow; text drawn in black
// and white, or a box for a missing glyph, has none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_test.h"
#include "x_screen.h"

namespace lumenpane::test {
namespace {

const std::filesystem::path kColourEmojiFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// A strong yellow, as the faces and the warning sign are drawn in.
bool IsEmojiYellow(const Rgb& pixel) {
  return pixel.r > 200 && pixel.g > 130 && pixel.b < 100;
}

long YellowPixels(const Screenshot& shot) {
  long count = 0;
  for (int y = 0; y < shot.area().height; ++y)
    for (int x = 0; x < shot.area().width; ++x) count += IsEmojiYellow(shot.At(x, y)) ? 1 : 0;
  return count;
}

struct EmojiCase {
  const char* name;
  std::string text;
};

void PrintTo(const EmojiCase& row, std::ostream* out) {
  *out << row.name;
}

const EmojiCase kEmojiCases[] = {
    // U+1F642, which DejaVu Sans lacks.
    {"SlightlySmilingFace", "\xF0\x9F\x99\x82"},
    // U+26A0 U+FE0F: DejaVu Sans has the sign in black and white.
    {"WarningSignAsEmoji", "\xE2\x9A\xA0\xEF\xB8\x8F"},
};

class EmojiTest : public ProgramTest, public testing::WithParamInterface<EmojiCase> {};

TEST_P(EmojiTest, DrawsInColour) {
  if (!std::filesystem::exists(kColourEmojiFont))
    GTEST_SKIP() << "no colour emoji font: " << kColourEmojiFont;
  StartDisplay(640, 480);
  UsePage(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
      "<body style=\"margin: 0; background: white; font: 160px sans-serif\">" +
      GetParam().text + "</body></html>");
  Launch({"x"});
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  const Rect glyph{0, 0, 320, 240};
  EXPECT_TRUE(WaitUntil([&] { return YellowPixels(Capture(x(), glyph)) > 2000; }, kStartDeadline))
      << "yellow pixels: " << YellowPixels(Capture(x(), glyph));
}

INSTANTIATE_TEST_SUITE_P(Emoji, EmojiTest, testing::ValuesIn(kEmojiCases),
                         [](const testing::TestParamInfo<EmojiCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumenpane::test
