// The start-page file's first line, read from a file in memory: the text is
// read in chunks only as far as its first line end, whatever the bytes and
// whatever size the file claims when it is opened.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
  if (length == 0) return 0;
  // The first byte says how the size claimed differs from the text's:
  // the same, smaller (the file grew), or larger (it shrank).
  const std::uint8_t shape = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, length - 1);
  std::size_t size = text.size();
  if (shape % 3 == 1) size = size * (shape / 3) / 85;
  if (shape % 3 == 2) size = size + 1 + shape * kFirstLineReadChunk / 64;

  std::size_t position = 0, bytes_read = 0;
  std::string bytes = ReadFirstLineBytes(size, [&](std::size_t count) {
    Check(count > 0 && count <= kFirstLineReadChunk);
    std::string chunk = text.substr(position, std::min(count, text.size() - position));
    position += chunk.size();
    bytes_read += chunk.size();
    return chunk;
  });
  Check(bytes == Expected(text, size));
  // No chunk is read after the one that holds the line end.
  Check(bytes_read < bytes.size() + kFirstLineReadChunk);

  std::string line = "unchanged";
  bool has_line = FirstLine(bytes, line);
  Check(has_line == (!bytes.empty() && bytes.front() != '\0'));
  if (has_line) Check(line.size() <= bytes.size() && bytes.compare(0, line.size(), line) == 0);
  if (has_line) Check(std::none_of(line.begin(), line.end(), IsLineEnd));
  return 0;
}
