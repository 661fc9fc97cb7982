// The first line of the start-page file's text, read only as far as it goes.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>

// Reads up to `count` bytes on from where the last read ended; returns fewer
// only at the end of the text.
using ReadBytes = std::function<std::string(std::size_t count)>;

// The size of each read of ReadFirstLineBytes.
constexpr std::size_t kFirstLineReadChunk = 4096;

// Reads a text of `size` bytes only as far as its first line end (CR, LF or
// NUL), which it keeps: lines after the first are never used, and a huge
// file must not be loaded whole. A text that ends sooner than `size` says
// (a file that shrank while it was read) ends the reading. So does a first
// line longer than `max_line` bytes: the text then holds more than
// `max_line` bytes of it.
std::string ReadFirstLineBytes(std::size_t size, const ReadBytes& read,
                               std::size_t max_line = std::numeric_limits<std::size_t>::max());

// The first line of a file's text: up to the first CR, LF or NUL. Returns
// false when the text holds no line (it is empty or begins with NUL).
bool FirstLine(const std::string& text, std::string& line);
