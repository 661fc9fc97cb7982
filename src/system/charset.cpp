/*
 * Finds where characters end in 8-bit text and turns such text into UTF-8. AnsiCharset asks the C
 * library for the locale's set on every call, and AnsiCharLength uses that answer to choose
 * between GLib's UTF-8 decoder and the C library's multibyte one. ToUtf8 instead trusts the set
 * its caller names.
 */
#include "system/charset.h"

#include <glib.h>
#include <langinfo.h>

#include <cwchar>

namespace {

bool IsUtf8(const std::string& charset) {
  return g_ascii_strcasecmp(charset.c_str(), "UTF-8") == 0 ||
         g_ascii_strcasecmp(charset.c_str(), "utf8") == 0;
}

std::size_t Utf8CharLength(std::string_view rest) {
  const gchar* end = g_utf8_find_next_char(rest.data(), rest.data() + rest.size());
  gunichar c = g_utf8_get_char_validated(rest.data(), static_cast<gssize>(rest.size()));
  if (end == nullptr || c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return 1;
  return static_cast<std::size_t>(end - rest.data());
}

}  // namespace

std::string AnsiCharset() {
  std::string codeset = nl_langinfo(CODESET);
  // Plain ASCII is a subset of UTF-8, so ASCII text reads the same under either name.
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "UTF-8";
  return codeset;
}

// The result is never 0, so a loop stepping by it always moves on.
std::size_t AnsiCharLength(std::string_view rest) {
  if (rest.empty()) return 1;
  // Asked each time: the locale may change, and asking is cheap.
  if (IsUtf8(AnsiCharset())) return Utf8CharLength(rest);
  std::mbstate_t state{};
  std::size_t length = std::mbrlen(rest.data(), rest.size(), &state);
  // mbrlen gives 0 for a NUL byte; its error values -1 and -2 become huge as size_t, beyond any
  // `rest.size()`.
  return length == 0 || length > rest.size() ? 1 : length;
}

std::string ToUtf8(std::string_view text, const std::string& charset) {
  if (IsUtf8(charset)) {
    g_autofree gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    return valid;
  }
  gsize written = 0;
  g_autofree gchar* converted =
      g_convert_with_fallback(text.data(), static_cast<gssize>(text.size()), "UTF-8",
                              charset.c_str(), "\xEF\xBF\xBD", nullptr, &written, nullptr);
  // This recurses once at most: "UTF-8" takes the branch above.
  if (converted == nullptr) return ToUtf8(text, "UTF-8");
  // The explicit length keeps NUL bytes inside the text.
  return std::string(converted, written);
}
