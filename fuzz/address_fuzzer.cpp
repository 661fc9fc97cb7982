// Address resolution, on any start address the file may hold (made valid
// UTF-8 first, as Navigate does): an address is either resolved or refused
// with a reason, never both and never neither. And an address as it is
// shown, its secrets hidden, has nothing more to hide.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/shown_address.h"
#include "system/address.h"
#include "system/charset.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  const std::string url = ToUtf8(std::string(reinterpret_cast<const char*>(data), length), "UTF-8");
  const std::string shown = ShownAddress(url);
  Check(ShownAddress(shown) == shown);
  std::string address, error;
  if (ResolveAddress(url, address, error)) {
    Check(!address.empty());
    Check(error.empty());
    // A resolved address resolves to itself.
    std::string again, again_error;
    Check(ResolveAddress(address, again, again_error) && again == address);
  } else {
    Check(!error.empty());
    Check(error.back() != '.');  // the error box adds the full stop
  }
  return 0;
}
