// The command line: arguments written into one line and read back by the
// line's tokenizer, as ParamStr does. The first argument, which decides
// whether the help box shows at start, must come back empty exactly when
// every argument given is empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "system/charset.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Arguments as the system hands them over: strings without NUL bytes. The
// program's own name is never empty.
std::vector<std::string> Arguments(std::string_view data) {
  std::vector<std::string> arguments = {"lumenpane"};
  std::size_t start = 0;
  for (std::size_t at = 0; at <= data.size(); ++at) {
    if (at < data.size() && data[at] != '\0') continue;
    if (at > 0) arguments.emplace_back(data.substr(start, at - start));
    start = at + 1;
  }
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), length);

  // Any line, any token: no crash, and a token is made of the line's bytes.
  for (std::size_t index : {0u, 1u, 2u, 7u}) {
    Check(CommandLineToken(bytes, index).size() <= bytes.size());
    Check(CommandLineToken(bytes, index, AnsiCharLength).size() <= bytes.size());
  }

  std::vector<std::string> arguments = Arguments(bytes);
  const std::string line = BuildCommandLine(arguments);
  Check(CommandLineToken(line, 0) == arguments[0]);
  bool all_empty = true;
  for (std::size_t i = 1; i < arguments.size(); ++i) all_empty = all_empty && arguments[i].empty();
  Check(CommandLineToken(line, 1).empty() == all_empty);
  Check(CommandLineToken(line, 1, AnsiCharLength).empty() == all_empty);
  return 0;
}
