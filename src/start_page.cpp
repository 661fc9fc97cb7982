#include "start_page.h"

#include <algorithm>
#include <cstddef>

#include "lumenpane_config.h"
#include "platform/exceptions.h"
#include "platform/files.h"

namespace {

constexpr const char* kStartPageFile = "url.txt";
constexpr std::size_t kReadChunk = 4096;

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n' || c == '\0';
}

// Reads the existing file only as far as its first line ends: lines after the
// first are never used, and a huge file must not be loaded whole.
std::string ReadFirstLineBytes(FileStream& file) {
  std::size_t remaining = file.Size();
  std::string bytes;
  while (remaining > 0) {
    std::string chunk = file.Read(std::min(remaining, kReadChunk));
    if (chunk.empty()) break;  // the file shrank while it was read
    remaining -= chunk.size();
    auto end = std::find_if(chunk.begin(), chunk.end(), IsLineEnd);
    bool found = end != chunk.end();
    bytes.append(chunk.begin(), end);
    if (found) {
      bytes += *end;
      break;
    }
  }
  return bytes;
}

}  // namespace

std::string DefaultStartUrl() {
  return std::string("http://") + LUMENPANE_HOME_HOST + "/en";
}

bool FirstLine(const std::string& text, std::string& line) {
  if (text.empty() || text.front() == '\0') return false;
  line.assign(text.begin(), std::find_if(text.begin(), text.end(), IsLineEnd));
  return true;
}

std::string LoadStartUrl() {
  std::string text;
  if (!PlainFileExists(kStartPageFile)) {
    text = DefaultStartUrl() + "\r\n";
    FileStream file = FileStream::Create(kStartPageFile);
    file.WriteAll(text);
  } else {
    FileStream file = FileStream::OpenRead(kStartPageFile);
    text = ReadFirstLineBytes(file);
  }
  std::string line;
  if (!FirstLine(text, line)) throw EStringListError("List index out of bounds (0)");
  return line;
}
