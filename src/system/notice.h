// One line on standard error about something the program did on its own
// (a refused download, an answered dialog, a page that failed), for whoever
// reads its log.
#pragma once

#include <string_view>

// How much a line matters to whoever reads the log.
enum class Severity {
  kFailure,  // something failed: the start, the page, the display
  kWarning,  // the program runs, but less well than it could (no sandbox, as root)
  kNews,     // what the program did on its own: a recovery, a renewal, a refused download
};

// Writes "<program>: <text>" with `text` made one line. When standard error
// is the journal's stream (JOURNAL_STREAM names its device and inode), the
// line begins with the priority the journal reads from it: "<3>" for a
// failure, "<4>" for a warning, "<6>" for news; elsewhere (a terminal, a
// pipe, a file) it has no such prefix.
void Notice(std::string_view text, Severity severity = Severity::kNews);

// Whether standard error is the stream that JOURNAL_STREAM ("DEVICE:INODE",
// both decimal) names; looked at once, on the first call.
bool StandardErrorIsJournal();
