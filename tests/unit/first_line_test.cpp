#include "core/first_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace std::string_literals;

// A text in memory, read as a file is, counting the bytes handed out.
struct MemoryFile {
  std::string text;
  std::size_t position = 0;
  std::size_t bytes_read = 0;
  int reads = 0;

  std::string Read(std::size_t count) {
    ++reads;
    std::string chunk = text.substr(position, std::min(count, text.size() - position));
    position += chunk.size();
    bytes_read += chunk.size();
    return chunk;
  }
};

std::string ReadFrom(MemoryFile& file, std::size_t size) {
  return ReadFirstLineBytes(size, [&file](std::size_t count) { return file.Read(count); });
}

constexpr std::size_t kChunk = kFirstLineReadChunk;

// Where the first line ends, against where the chunks end.
TEST(ReadFirstLineBytes, StopsAtTheFirstLineEndAndKeepsIt) {
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } rows[] = {
      {"empty", "", ""},
      {"no line end", "http://x/", "http://x/"},
      {"CR", "a\rb", "a\r"},
      {"LF", "a\nb", "a\n"},
      {"NUL", "a\0b"s, "a\0"s},
      {"line end first", "\r\nb", "\r"},
      {"line end last in the first chunk", std::string(kChunk - 1, 'a') + "\nb",
       std::string(kChunk - 1, 'a') + "\n"},
      {"line end first in the second chunk", std::string(kChunk, 'a') + "\nb",
       std::string(kChunk, 'a') + "\n"},
      {"no line end over chunks", std::string(3 * kChunk + 5, 'a'),
       std::string(3 * kChunk + 5, 'a')},
  };
  for (const auto& row : rows) {
    MemoryFile file{row.text};
    EXPECT_EQ(ReadFrom(file, row.text.size()), row.expected) << row.name;
  }
}

// Lines after the first are never read: a huge file costs one chunk.
TEST(ReadFirstLineBytes, ReadsNoChunkAfterTheOneWithTheLineEnd) {
  const struct {
    std::size_t line_end;
    int reads;
  } rows[] = {{0, 1}, {9, 1}, {kChunk - 1, 1}, {kChunk, 2}, {5 * kChunk + 7, 6}};
  for (const auto& row : rows) {
    MemoryFile file{std::string(row.line_end, 'a') + "\n" + std::string(64 * kChunk, 'b')};
    EXPECT_EQ(ReadFrom(file, file.text.size()).size(), row.line_end + 1) << row.line_end;
    EXPECT_EQ(file.reads, row.reads) << row.line_end;
    EXPECT_LE(file.bytes_read, static_cast<std::size_t>(row.reads) * kChunk) << row.line_end;
  }
}

// The size given is the file's when it was opened; the file may change.
TEST(ReadFirstLineBytes, FollowsAFileThatChangedSizeWhileItWasRead) {
  MemoryFile shrunk{std::string(kChunk + 10, 'a')};
  EXPECT_EQ(ReadFrom(shrunk, 10 * kChunk), shrunk.text);
  EXPECT_EQ(shrunk.reads, 3);  // the last one finds the end
  MemoryFile grown{"abc\n"};
  EXPECT_EQ(ReadFrom(grown, 2), "ab");
}

// A first line longer than the limit stops the reading in the chunk that
// passes the limit, however long the line goes on.
TEST(ReadFirstLineBytes, StopsOnceTheLineIsLongerThanTheLimit) {
  constexpr std::size_t kLimit = 2 * kChunk + 3;
  const struct {
    std::size_t line_length;
    std::size_t result;
    int reads;
  } rows[] = {{kLimit, kLimit + 1, 3}, {kLimit + 1, kLimit + 1, 3}, {100 * kChunk, 3 * kChunk, 3}};
  for (const auto& row : rows) {
    MemoryFile file{std::string(row.line_length, 'a') + "\n"};
    std::string bytes = ReadFirstLineBytes(
        file.text.size(), [&file](std::size_t n) { return file.Read(n); }, kLimit);
    EXPECT_EQ(bytes.size(), row.result) << row.line_length;
    EXPECT_EQ(file.reads, row.reads) << row.line_length;
  }
}

TEST(FirstLine, TakesTheTextUpToItsFirstLineEnd) {
  const struct {
    std::string text;
    bool has_line;
    std::string line;
  } rows[] = {
      {"", false, ""},       {"\0a"s, false, ""},  {"\r", true, ""},           {"a", true, "a"},
      {"a\r\nb", true, "a"}, {"a\0b"s, true, "a"}, {" a \t\n", true, " a \t"},
  };
  for (const auto& row : rows) {
    std::string line = "unchanged";
    EXPECT_EQ(FirstLine(row.text, line), row.has_line) << row.text;
    EXPECT_EQ(line, row.has_line ? row.line : "unchanged") << row.text;
  }
}

}  // namespace
