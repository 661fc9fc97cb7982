// The start-page file's first line, read from a file in memory: the text is
// read in chunks only as far as its first line end, or until the line is
// longer than the limit, whatever the bytes and whatever size the file
// claims when it is opened.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/first_line.h"

namespace {

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n' || c == '\0';
}

// What reading `text` must give: its bytes up to and including the first
// line end, within the first `size` bytes.
std::string Expected(const std::string& text, std::size_t size) {
  std::string readable = text.substr(0, std::min(size, text.size()));
  auto end = std::find_if(readable.begin(), readable.end(), IsLineEnd);
  return std::string(readable.begin(), end == readable.end() ? end : end + 1);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  if (length < 2) return 0;
  // The first byte says how the size claimed differs from the text's:
  // the same, smaller (the file grew), or larger (it shrank). The second
  // sets the line's limit: none, or some bytes or chunks.
  const std::uint8_t shape = data[0], limit = data[1];
  const std::string text(reinterpret_cast<const char*>(data) + 2, length - 2);
  std::size_t size = text.size();
  if (shape % 3 == 1) size = size * (shape / 3) / 85;
  if (shape % 3 == 2) size = size + 1 + shape * kFirstLineReadChunk / 64;
  std::size_t max_line = std::numeric_limits<std::size_t>::max();
  if (limit % 3 == 1) max_line = limit / 3;
  if (limit % 3 == 2) max_line = (limit / 3) * kFirstLineReadChunk / 16;

  std::size_t position = 0, bytes_read = 0;
  std::string bytes = ReadFirstLineBytes(
      size,
      [&](std::size_t count) {
        Check(count > 0 && count <= kFirstLineReadChunk);
        std::string chunk = text.substr(position, std::min(count, text.size() - position));
        position += chunk.size();
        bytes_read += chunk.size();
        return chunk;
      },
      max_line);
  const std::string expected = Expected(text, size);
  const std::size_t line_length =
      expected.size() - (!expected.empty() && IsLineEnd(expected.back()));
  if (line_length <= max_line) {
    Check(bytes == expected);
  } else {
    // Cut short: more than the limit, less than a chunk more, no line end.
    Check(bytes.size() > max_line && bytes.size() < max_line + 1 + kFirstLineReadChunk);
    Check(expected.compare(0, bytes.size(), bytes) == 0);
    Check(std::none_of(bytes.begin(), bytes.end(), IsLineEnd));
  }
  // No chunk is read after the one that ends the reading.
  Check(bytes_read < bytes.size() + kFirstLineReadChunk);

  std::string line = "unchanged";
  bool has_line = FirstLine(bytes, line);
  Check(has_line == (!bytes.empty() && bytes.front() != '\0'));
  if (has_line) Check(line.size() <= bytes.size() && bytes.compare(0, line.size(), line) == 0);
  if (has_line) Check(std::none_of(line.begin(), line.end(), IsLineEnd));
  return 0;
}
