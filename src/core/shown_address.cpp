#include "core/shown_address.h"

namespace {

bool IsSchemeChar(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where the host part of `hier` (the address before its query and fragment)
// begins: after "scheme://" or "//"; npos for a path ("/srv/board.html");
// else at the start, as for an address written without a scheme.
std::size_t HostPartStart(std::string_view hier) {
  const std::size_t slashes = hier.find("://");
  if (slashes != std::string_view::npos && slashes > 0) {
    bool scheme = true;
    for (std::size_t i = 0; i < slashes; ++i) scheme = scheme && IsSchemeChar(hier[i], i == 0);
    if (scheme) return slashes + 3;
  }
  if (hier.substr(0, 2) == "//") return 2;
  if (hier.substr(0, 1) == "/") return std::string_view::npos;
  return 0;
}

std::string WithoutUserPart(std::string_view hier) {
  const std::size_t start = HostPartStart(hier);
  if (start == std::string_view::npos) return std::string(hier);
  // The host part ends where the path begins; the engine takes "\" for "/".
  const std::size_t end = hier.find_first_of("/\\", start);
  const std::size_t at = hier.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(hier);
  std::string shown(hier.substr(0, start));
  shown += kHiddenPart;
  shown += hier.substr(at);
  return shown;
}

// `pairs` ("a=1&b=2") with each value hidden; a part without "=" is hidden
// whole when `bare_parts_are_values`, else kept.
std::string WithoutValues(std::string_view pairs, bool bare_parts_are_values) {
  std::string shown;
  for (std::size_t begin = 0;;) {
    const std::size_t end = pairs.find('&', begin);
    const std::string_view part = pairs.substr(begin, end - begin);
    const std::size_t equals = part.find('=');
    if (equals != std::string_view::npos) {
      shown += part.substr(0, equals + 1);
      if (equals + 1 < part.size()) shown += kHiddenPart;
    } else if (bare_parts_are_values && !part.empty()) {
      shown += kHiddenPart;
    } else {
      shown += part;
    }
    if (end == std::string_view::npos) return shown;
    shown += '&';
    begin = end + 1;
  }
}

}  // namespace

std::string ShownAddress(std::string_view address) {
  const std::size_t hash = address.find('#');
  const std::string_view before_fragment = address.substr(0, hash);
  const std::size_t question = before_fragment.find('?');
  std::string shown = WithoutUserPart(before_fragment.substr(0, question));
  if (question != std::string_view::npos) {
    shown += '?';
    shown += WithoutValues(before_fragment.substr(question + 1), true);
  }
  if (hash != std::string_view::npos) {
    shown += '#';
    shown += WithoutValues(address.substr(hash + 1), false);
  }
  return shown;
}
