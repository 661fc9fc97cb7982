#include "start_page.h"

#include <cstddef>

#include "core/first_line.h"
#include "lumenpane_config.h"
#include "system/exceptions.h"
#include "system/files.h"

namespace {

constexpr const char* kStartPageFile = "url.txt";
// The longest address a major browser takes (2 MiB); a longer first line is
// refused before the rest of it is read.
constexpr std::size_t kMaxAddressLength = std::size_t{2} * 1024 * 1024;

}  // namespace

std::string DefaultStartUrl() {
  return std::string("http://") + LUMENPANE_HOME_HOST + "/en";
}

std::string LoadStartUrl() {
  std::string text;
  FileKind kind = KindOf(kStartPageFile);
  if (kind == FileKind::kNone || kind == FileKind::kDirectory) {
    text = DefaultStartUrl() + "\r\n";
    CreateFileWith(kStartPageFile, text);
  } else {
    FileStream file = FileStream::OpenRead(kStartPageFile);
    text = ReadFirstLineBytes(
        file.Size(), [&file](std::size_t count) { return file.Read(count); }, kMaxAddressLength);
  }
  std::string line;
  if (!FirstLine(text, line)) throw EStringListError("List index out of bounds (0)");
  if (line.size() > kMaxAddressLength) throw EReadError("The address is too long");
  return line;
}
