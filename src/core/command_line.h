// The program's command line as one line of text, and the first argument as
// the line's tokenizer finds it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The length in bytes of the character that starts `rest` (at least 1), in
// the text's multibyte encoding.
using CharLength = std::function<std::size_t(std::string_view rest)>;

// Every byte a character of its own.
std::size_t SingleByteChar(std::string_view rest);

// Writes arguments into one command line: each is quoted when it is empty or
// holds a blank, a control character or a double quote, with its double quotes and the
// backslashes before them escaped by backslashes.
std::string BuildCommandLine(const std::vector<std::string>& arguments);

// The token with number `index` of `line` (0 is the program's name), or ""
// when the line has fewer tokens. Blanks, control characters and pairs of
// adjacent double quotes before a token are skipped; a token runs to the next
// blank outside double quotes, and its quotes are dropped.
std::string CommandLineToken(std::string_view line, std::size_t index,
                             const CharLength& char_length = SingleByteChar);
