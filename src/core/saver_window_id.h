// The window id that a screen saver hands to the program it runs, in the
// environment variable XSCREENSAVER_WINDOW.
#pragma once

#include <optional>
#include <string>

inline constexpr const char* kSaverWindowVariable = "XSCREENSAVER_WINDOW";

// The id written in `text`: hexadecimal with "0x" (as xscreensaver writes
// it) or decimal (as xsecurelock does), with nothing after it but blanks.
// nullopt for anything else, for 0, which names no window, and for what
// does not fit in X's 32-bit ids.
std::optional<unsigned long> ParseSaverWindowId(const std::string& text);
