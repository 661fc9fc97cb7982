/*
 * Reads a text in chunks until its first line end, then cuts the line out of the bytes gathered.
 */
#include "core/first_line.h"

#include <algorithm>

namespace {

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n' || c == '\0';
}

}  // namespace

std::string ReadFirstLineBytes(std::size_t size, const ReadBytes& read, std::size_t max_line) {
  std::size_t remaining = size;
  std::string bytes;
  while (remaining > 0) {
    std::string chunk = read(std::min(remaining, kFirstLineReadChunk));
    if (chunk.empty()) break;
    // The min keeps remaining from wrapping below zero if read returns more than was asked for.
    remaining -= std::min(remaining, chunk.size());
    auto end = std::find_if(chunk.begin(), chunk.end(), IsLineEnd);
    bool found = end != chunk.end();
    bytes.append(chunk.begin(), end);
    // Tested before the line end is added, so an overlong line comes back without one.
    if (bytes.size() > max_line) break;
    if (found) {
      bytes += *end;
      break;
    }
  }
  return bytes;
}

bool FirstLine(const std::string& text, std::string& line) {
  if (text.empty() || text.front() == '\0') return false;
  line.assign(text.begin(), std::find_if(text.begin(), text.end(), IsLineEnd));
  return true;
}
