/*
 * Builds and tidies message texts, working on bytes rather than characters.
 */
#include "core/messages.h"

#include <cstdio>

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Letters, digits and "?" get a full stop; "!" and ")" have lower codes and get none. The
  // unsigned cast makes UTF-8 bytes count as above ".".
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string ApplicationErrorText(std::string_view class_name, const RaisePlace& place,
                                 std::string_view message) {
  char address[32];
  // Pads to at least eight digits; a longer offset is written in full and still fits the buffer.
  std::snprintf(address, sizeof address, "%08lX", static_cast<unsigned long>(place.offset));
  std::string text = "Exception ";
  text.append(class_name).append(" in module ").append(place.module_name);
  text.append(" at ").append(address).append(".\r\n").append(message);
  if (!message.empty() && message.back() != '.') text += '.';
  text += "\r\n";
  return text;
}

std::string TrimSystemDescription(std::string_view description) {
  constexpr std::size_t kMaxLength = 255;
  if (description.size() > kMaxLength) return {};
  std::size_t end = description.size();
  while (end > 0) {
    unsigned char c = static_cast<unsigned char>(description[end - 1]);
    if (c > ' ' && c != '.') break;
    --end;
  }
  return std::string(description.substr(0, end));
}

std::string OneLine(std::string_view text) {
  std::string line;
  for (char c : text) {
    bool line_end = c == '\r' || c == '\n';
    // Makes "\r\n" or a run of blank lines one space, while spaces already in the text are kept.
    if (line_end && !line.empty() && line.back() == ' ') continue;
    line += line_end ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}
