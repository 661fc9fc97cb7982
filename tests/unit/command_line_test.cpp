#include "core/command_line.h"

#include <gtest/gtest.h>

namespace {

struct TokenCase {
  const char* name;
  const char* line;
  const char* argument;  // token 1
};

// Test names show the case's name, not its bytes.
void PrintTo(const TokenCase& row, std::ostream* out) {
  *out << row.name;
}

const TokenCase kTokenCases[] = {
    {"NoArgument", "lumenpane", ""},
    {"TrailingBlanks", "lumenpane  \t ", ""},
    {"PlainArgument", "lumenpane /s", "/s"},
    {"OnlyTheFirstArgumentCounts", "lumenpane a b", "a"},
    {"EmptyQuotesAloneAreNoArgument", "lumenpane \"\"", ""},
    {"EmptyQuotesAreSkippedBeforeTheArgument", "lumenpane \"\" next", "next"},
    {"RunsOfEmptyQuotesAndBlanksAreSkipped", "lumenpane \"\"\"\" \"\" x", "x"},
    {"QuotedBlanksBelongToTheToken", "lumenpane \"a b\" c", "a b"},
    {"QuotedAndUnquotedStretchesJoin", "lumenpane ab\"c d\"e\"\"f g", "abc def"},
    {"UnclosedQuoteRunsToTheEnd", "lumenpane \"a b", "a b"},
    {"ControlCharactersSeparate", "lumenpane\x01\x1Fx", "x"},
    {"QuotedProgramPathWithBlank", "\"/opt/my apps/lumenpane\"", ""},
    {"UnquotedProgramPathWithBlank", "/opt/my apps/lumenpane", "apps/lumenpane"},
    {"QuotedProgramNameJoinsItsNeighbours", "\"/opt/a\"b c", "c"},
    {"HighBytesBelongToTokens", "lumenpane \xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
};

class FirstArgument : public testing::TestWithParam<TokenCase> {};

TEST_P(FirstArgument, IsTheSecondToken) {
  EXPECT_EQ(CommandLineToken(GetParam().line, 1), GetParam().argument);
}

INSTANTIATE_TEST_SUITE_P(Lines, FirstArgument, testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineToken, ProgramNameIsTokenZero) {
  EXPECT_EQ(CommandLineToken("\"/opt/my apps/lumenpane\" x", 0), "/opt/my apps/lumenpane");
  EXPECT_EQ(CommandLineToken("", 0), "");
  EXPECT_EQ(CommandLineToken("a b c", 2), "c");
  EXPECT_EQ(CommandLineToken("a b c", 3), "");
}

// A double-byte character set where 0x81 leads a two-byte character: its
// second byte is never taken for a quote or a blank.
std::size_t LeadByte81(std::string_view rest) {
  return static_cast<unsigned char>(rest.front()) == 0x81 ? 2 : 1;
}

TEST(CommandLineToken, StepsOverWholeMultibyteCharacters) {
  EXPECT_EQ(CommandLineToken("p a\x81\"b c", 1, LeadByte81), "a\x81\"b");
  EXPECT_EQ(CommandLineToken("p a\x81 b", 1, LeadByte81), "a\x81 b");
  EXPECT_EQ(CommandLineToken("p \"a\x81\"b\" c", 1, LeadByte81), "a\x81\"b");
  // The same bytes, one character each, split and quote as usual.
  EXPECT_EQ(CommandLineToken("p a\x81\"b c", 1),
            "a\x81"
            "b c");
  // A lead byte at the very end takes only what is there.
  EXPECT_EQ(CommandLineToken("p a\x81", 1, LeadByte81), "a\x81");
}

TEST(BuildCommandLine, QuotesEmptyAndBlankArguments) {
  EXPECT_EQ(BuildCommandLine({"lumenpane"}), "lumenpane");
  EXPECT_EQ(BuildCommandLine({"lumenpane", ""}), "lumenpane \"\"");
  EXPECT_EQ(BuildCommandLine({"/opt/my apps/lumenpane", "a b", "c"}),
            "\"/opt/my apps/lumenpane\" \"a b\" c");
  EXPECT_EQ(BuildCommandLine({"p", "say \"hi\""}), "p \"say \\\"hi\\\"\"");
  EXPECT_EQ(BuildCommandLine({"p", "tab\there"}), "p \"tab\there\"");
  // Control characters separate tokens too, so they are quoted as well.
  EXPECT_EQ(BuildCommandLine({"p", "\x01"}), "p \"\x01\"");
  EXPECT_EQ(BuildCommandLine({"p", "line\nend"}), "p \"line\nend\"");
  EXPECT_EQ(BuildCommandLine({"p", "back\\slash"}), "p back\\slash");
}

// Rebuilt from arguments, the line gives back the first one, except that
// empty quotes before a later argument are skipped as separators.
TEST(BuildCommandLine, RoundTripGivesTheFirstArgument) {
  const struct {
    std::vector<std::string> arguments;
    std::string argument;
  } rows[] = {
      {{"lumenpane"}, ""},
      {{"lumenpane", ""}, ""},
      {{"lumenpane", "", "x"}, "x"},
      {{"/opt/my apps/lumenpane"}, ""},
      {{"/opt/my apps/lumenpane", "x"}, "x"},
      {{"lumenpane", "a b"}, "a b"},
      {{"lumenpane", " "}, " "},
      {{"lumenpane", "/s"}, "/s"},
      {{"lumenpane", "\\"}, "\\"},
      // Found by fuzz_command_line: a control character alone came back
      // empty, so the program took it for no argument.
      {{"lumenpane", "\x01"}, "\x01"},
      {{"lumenpane", "\x1f", "x"}, "\x1f"},
      {{"lumenpane", "\r\n"}, "\r\n"},
  };
  for (const auto& row : rows) {
    std::string line = BuildCommandLine(row.arguments);
    EXPECT_EQ(CommandLineToken(line, 0), row.arguments[0]) << line;
    EXPECT_EQ(CommandLineToken(line, 1), row.argument) << line;
  }
}

// Quotes inside an argument are escaped in a way the line's tokenizer does
// not undo, but such an argument never comes back empty.
TEST(BuildCommandLine, ArgumentsWithQuotesStayNonEmpty) {
  for (const char* argument : {"\"", "\"\"", "a\\\"b", "\"\" x"})
    EXPECT_FALSE(CommandLineToken(BuildCommandLine({"lumenpane", argument}), 1).empty())
        << argument;
}

}  // namespace
