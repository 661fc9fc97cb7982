/*
 * Passes a page's lines through one limit for the whole process and writes what it lets out. After
 * each offer a single timeout is set for the next line due, and it sets its own successor for as
 * long as something is waiting.
 */
#include "platform/web/page_lines.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/line_limit.h"
#include "system/callback.h"
#include "system/notice.h"

namespace {

// The limit for the process, whose standard error all the page's lines
// share, and the timeout that writes the lines that come due.
struct PageLines {
  LineLimit limit;
  guint due_timeout = 0;
};

PageLines& Lines() {
  static PageLines lines;
  return lines;
}

void WriteAll(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) Notice(line);
}

void ScheduleDue() {
  PageLines& lines = Lines();
  // One timeout is enough: when it fires, it looks up the next due time itself.
  if (lines.due_timeout != 0) return;
  std::optional<LineLimit::Clock::time_point> due = lines.limit.NextDue();
  if (!due) return;
  // Rounded up, so that the timeout does not fire early: 0.4 ms waits 1 ms. A time already past
  // becomes 0, since a negative count would turn into a huge unsigned wait.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - LineLimit::Clock::now());
  const auto wait_ms =
      static_cast<guint>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
  lines.due_timeout = AddTimeout(wait_ms, [] {
    PageLines& current = Lines();
    // Cleared before ScheduleDue, which would otherwise take this timeout as still pending and set
    // no other.
    current.due_timeout = 0;
    WriteAll(current.limit.Due(LineLimit::Clock::now()));
    ScheduleDue();
    return G_SOURCE_REMOVE;
  });
}

}  // namespace

void PageNotice(const std::string& kind, const std::string& text) {
  WriteAll(Lines().limit.Offer(kind, text, LineLimit::Clock::now()));
  ScheduleDue();
}
