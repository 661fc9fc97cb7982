// The system's 8-bit character set: on Linux, the locale's character set,
// taken as UTF-8 where the locale names none (the C and POSIX locales).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The name of the character set that 8-bit texts are taken to be in.
std::string AnsiCharset();

// The length of the character that starts `rest`, in that character set; an
// invalid or cut-off sequence counts as one byte.
std::size_t AnsiCharLength(std::string_view rest);

// `text` converted from `charset` to UTF-8; a byte sequence that is invalid
// in that set becomes U+FFFD.
std::string ToUtf8(std::string_view text, const std::string& charset);
