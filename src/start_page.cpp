#include "start_page.h"

#include <cstddef>

#include "core/first_line.h"
#include "lumenpane_config.h"
#include "platform/exceptions.h"
#include "platform/files.h"

namespace {

constexpr const char* kStartPageFile = "url.txt";

}  // namespace

std::string DefaultStartUrl() {
  return std::string("http://") + LUMENPANE_HOME_HOST + "/en";
}

std::string LoadStartUrl() {
  std::string text;
  if (!PlainFileExists(kStartPageFile)) {
    text = DefaultStartUrl() + "\r\n";
    FileStream file = FileStream::Create(kStartPageFile);
    file.WriteAll(text);
  } else {
    FileStream file = FileStream::OpenRead(kStartPageFile);
    text = ReadFirstLineBytes(file.Size(), [&file](std::size_t count) { return file.Read(count); });
  }
  std::string line;
  if (!FirstLine(text, line)) throw EStringListError("List index out of bounds (0)");
  return line;
}
