#include "core/command_line.h"

#include <algorithm>

namespace {

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// Blanks and control characters separate tokens outside quotes.
bool NeedsQuotes(const std::string& argument) {
  return argument.empty() || std::any_of(argument.begin(), argument.end(),
                                         [](char c) { return IsBlank(c) || c == '"'; });
}

std::string Quote(const std::string& argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else {
      if (c == '"') quoted.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    quoted += c;
  }
  quoted.append(backslashes, '\\');
  return quoted + '"';
}

// A step of at least one byte and at most what is left.
std::size_t Step(std::string_view rest, const CharLength& char_length) {
  return std::clamp<std::size_t>(char_length(rest), 1, rest.size());
}

// Skips blanks, control characters and pairs of adjacent double quotes.
std::size_t SkipSeparators(std::string_view line, std::size_t at) {
  while (at < line.size()) {
    if (line[at] != '\0' && IsBlank(line[at])) {
      ++at;
    } else if (line.substr(at, 2) == "\"\"") {
      at += 2;
    } else {
      break;
    }
  }
  return at;
}

}  // namespace

std::size_t SingleByteChar(std::string_view) {
  return 1;
}

std::string BuildCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += NeedsQuotes(argument) ? Quote(argument) : argument;
  }
  return line;
}

std::string CommandLineToken(std::string_view line, std::size_t index,
                             const CharLength& char_length) {
  // A NUL byte ends the line, as it ends a C string.
  line = line.substr(0, line.find('\0'));
  std::size_t at = 0;
  for (std::size_t number = 0;; ++number) {
    at = SkipSeparators(line, at);
    if (at >= line.size()) return {};
    std::string token;
    bool quoted = false;
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
      if (line[at] == '"') {
        quoted = !quoted;
        ++at;
        continue;
      }
      std::size_t length = Step(line.substr(at), char_length);
      if (number == index) token.append(line.substr(at, length));
      at += length;
    }
    if (number == index) return token;
  }
}
