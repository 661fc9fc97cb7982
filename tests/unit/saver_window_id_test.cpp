#include "core/saver_window_id.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

struct IdCase {
  const char* name;
  std::string text;
  std::optional<unsigned long> id;
};

void PrintTo(const IdCase& row, std::ostream* out) {
  *out << row.name;
}

const IdCase kIds[] = {
    // As xscreensaver and xsecurelock write them.
    {"HexLowerCase", "0x1a00003", 0x1a00003ul},
    {"HexUpperCase", "0X1A00003", 0x1a00003ul},
    {"Decimal", "27262979", 27262979ul},
    {"BlanksAround", " \t0x400001 \n", 0x400001ul},
    {"LargestXId", "0xffffffff", 0xfffffffful},
    // Not a window id.
    {"Empty", "", std::nullopt},
    {"OnlyBlanks", "  ", std::nullopt},
    {"Word", "window", std::nullopt},
    {"HexPrefixAlone", "0x", std::nullopt},
    {"HexDigitsWithoutPrefix", "1a00003", std::nullopt},
    {"TextAfterTheId", "0x400001 x", std::nullopt},
    {"Negative", "-5", std::nullopt},
    {"Plus", "+5", std::nullopt},
    {"BlankAfterPrefix", "0x 5", std::nullopt},
    {"Zero", "0", std::nullopt},
    {"HexZero", "0x0", std::nullopt},
    {"WiderThanXIds", "0x100000000", std::nullopt},
    {"WiderThanLong", "0x1ffffffffffffffff", std::nullopt},
};

class SaverWindowIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(SaverWindowIdTest, ReadsTheIdOrNone) {
  EXPECT_EQ(ParseSaverWindowId(GetParam().text), GetParam().id) << "\"" << GetParam().text << "\"";
}

INSTANTIATE_TEST_SUITE_P(Texts, SaverWindowIdTest, ::testing::ValuesIn(kIds),
                         [](const ::testing::TestParamInfo<IdCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
