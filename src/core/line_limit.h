// A limit on lines that a page can cause without end (a dialog in a loop, a
// download asked for again and again), so that they can't flood the log.
// Lines of one kind are written freely up to a few; after that, at most one
// line of that kind a minute: the last of those left out, saying how many
// more were left out before it. A kind that has stayed quiet for a whole
// minute, nothing left out, starts afresh. Pure logic: the caller gives the
// time, and writes the lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

class LineLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // `free_lines` of a kind are written as they come; after that, one line
  // of the kind each `interval` at most.
  explicit LineLimit(std::size_t free_lines = 5,
                     std::chrono::milliseconds interval = std::chrono::minutes(1));

  // A line `line` of kind `kind` (any key; lines of a kind are alike) at
  // `now`: the lines to write now, `line` itself or none.
  std::vector<std::string> Offer(const std::string& kind, const std::string& line,
                                 Clock::time_point now);
  // The lines due by `now`: for each kind with lines left out whose last
  // written line is `interval` old, the last line left out, followed by
  // " (N more lines like this one were left out before it)" when N > 0.
  std::vector<std::string> Due(Clock::time_point now);
  // When Due next has a line to give; nullopt while no line is left out.
  std::optional<Clock::time_point> NextDue() const;

 private:
  struct Kind {
    std::size_t written = 0;  // since the kind last started afresh
    Clock::time_point last_written;
    std::size_t left_out = 0;
    std::string last_left_out;
  };

  std::size_t free_lines_;
  Clock::duration interval_;
  std::map<std::string, Kind> kinds_;
};
