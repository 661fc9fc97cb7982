/*
 * Writes one-line messages to standard error, giving them a priority when that stream leads
 * straight to the journal. Notice asks StandardErrorIsJournal, which compares JOURNAL_STREAM with
 * the file behind descriptor 2 and keeps the answer for the life of the process. The severity
 * affects only the prefix, not whether the line is written.
 */
#include "system/notice.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/messages.h"

namespace {

// The priority prefix the journal reads at the start of a line (syslog's levels).
const char* JournalPrefix(Severity severity) {
  switch (severity) {
    case Severity::kFailure:
      return "<3>";
    case Severity::kWarning:
      return "<4>";
    case Severity::kNews:
      return "<6>";
  }
  return "";
}

// "DEVICE:INODE" names the file of `status`.
bool NamesFile(const std::string& stream, const struct stat& status) {
  const char* begin = stream.c_str();
  const char* end = begin + stream.size();
  const char* colon = std::find(begin, end, ':');
  if (colon == begin || colon == end) return false;
  unsigned long long device = 0, inode = 0;
  auto [after_device, device_error] = std::from_chars(begin, colon, device);
  auto [after_inode, inode_error] = std::from_chars(colon + 1, end, inode);
  // Both numbers must use up their whole part: "8:12x" fails because parsing stops at the x, and
  // "8:" because no digits follow.
  return device_error == std::errc{} && after_device == colon && inode_error == std::errc{} &&
         after_inode == end && device == status.st_dev && inode == status.st_ino;
}

}  // namespace

bool StandardErrorIsJournal() {
  static const bool journal = [] {
    // Child processes inherit the variable even when their standard error is redirected, so its
    // presence alone proves nothing.
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat status{};
    return stream != nullptr && ::fstat(2, &status) == 0 && NamesFile(stream, status);
  }();
  return journal;
}

void Notice(std::string_view text, Severity severity) {
  const char* program = g_get_prgname() != nullptr ? g_get_prgname() : "lumenpane";
  // A priority covers one line, so a line break left in `text` would start a line without it.
  std::fprintf(stderr, "%s%s: %s\n", StandardErrorIsJournal() ? JournalPrefix(severity) : "",
               program, OneLine(text).c_str());
}
