#include "core/saver_window_id.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

std::optional<unsigned long> ParseSaverWindowId(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return std::nullopt;
  const char* digits = text.c_str() + start;
  int base = 10;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits += 2;
  }
  // strtoul would take a sign or more blanks here.
  bool leads_with_digit = base == 16 ? std::isxdigit(static_cast<unsigned char>(digits[0]))
                                     : std::isdigit(static_cast<unsigned char>(digits[0]));
  if (!leads_with_digit) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  unsigned long id = std::strtoul(digits, &end, base);
  // X counts its ids in 32 bits.
  if (errno == ERANGE || id == 0 || id > 0xFFFFFFFFul) return std::nullopt;
  while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
  if (*end != '\0') return std::nullopt;
  return id;
}
