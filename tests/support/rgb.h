// A colour as read from the screen: 8 bits per channel.
#pragma once

#include <ostream>
#include <string>

namespace lumenpane::test {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb&) const = default;
};

// "rgb(r,g,b)", as CSS and test messages write it.
std::string CssColor(const Rgb& colour);

// A pixel that text or a dark edge has drawn: every channel well below mid-grey.
bool IsDark(const Rgb& colour);

inline std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
  return out << CssColor(colour);
}

}  // namespace lumenpane::test
