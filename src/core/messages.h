// The texts of the error boxes, built from a failure's parts. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The error box's text: the message, with "." appended when it is not empty
// and its last byte's code is above that of ".".
std::string ErrorBoxText(std::string_view message);

// Where a failure was raised: the module's file name (no folder) and the
// offset of the address from the module's start.
struct RaisePlace {
  std::string module_name;
  std::uintptr_t offset;
};

// The "Application Error" box's text for a failure that escaped the start-up.
std::string ApplicationErrorText(std::string_view class_name, const RaisePlace& place,
                                 std::string_view message);

// A system error description as the file messages use it: trailing blanks,
// control characters and full stops removed; empty when it does not fit in
// 255 characters.
std::string TrimSystemDescription(std::string_view description);

// A box's text as one line for standard error: line ends become spaces and
// trailing blanks are dropped.
std::string OneLine(std::string_view text);
