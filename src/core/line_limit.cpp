/*
 * Keeps a count and the latest held line for each kind. Offer passes a line on or holds it, and
 * Due later hands out the last held one with a count; NextDue tells the caller when to call Due.
 */
#include "core/line_limit.h"

#include <utility>

namespace {

// What is said after the last line of a kind left out, of the others.
std::string LeftOutNote(std::size_t others) {
  if (others == 0) return "";
  if (others == 1) return " (1 more line like this one was left out before it)";
  return " (" + std::to_string(others) + " more lines like this one were left out before it)";
}

}  // namespace

LineLimit::LineLimit(std::size_t free_lines, std::chrono::milliseconds interval)
    : free_lines_(free_lines), interval_(interval) {}

std::vector<std::string> LineLimit::Offer(const std::string& kind, const std::string& line,
                                          Clock::time_point now) {
  Kind& state = kinds_[kind];
  // Held lines block the fresh start, so they go out through Due before lines flow freely again.
  if (state.left_out == 0 && state.written > 0 && now - state.last_written >= interval_)
    state.written = 0;  // quiet for a whole interval: afresh
  if (state.written < free_lines_) {
    ++state.written;
    state.last_written = now;
    return {line};
  }
  ++state.left_out;
  state.last_left_out = line;
  return {};
}

std::vector<std::string> LineLimit::Due(Clock::time_point now) {
  std::vector<std::string> lines;
  for (auto& [kind, state] : kinds_) {
    if (state.left_out == 0 || now - state.last_written < interval_) continue;
    // The line shown is itself one of those left out: with 5 free lines and 8 offered, 3 are held
    // and the note says 2.
    lines.push_back(std::move(state.last_left_out) + LeftOutNote(state.left_out - 1));
    state.left_out = 0;
    state.last_left_out.clear();
    // written stays at its limit, so further lines are held for another interval.
    state.last_written = now;
  }
  return lines;
}

std::optional<LineLimit::Clock::time_point> LineLimit::NextDue() const {
  std::optional<Clock::time_point> next;
  for (const auto& [kind, state] : kinds_) {
    if (state.left_out == 0) continue;
    const Clock::time_point due = state.last_written + interval_;
    if (!next || due < *next) next = due;
  }
  return next;
}
