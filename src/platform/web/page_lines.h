// The lines on standard error that a page can cause as often as it likes
// (its dialogs answered, its downloads refused, its requests to print, for
// a file or for a password turned down), limited as LineLimit does: the
// first few of a kind as they come, then at most one of that kind a minute,
// which says how many more were left out.
#pragma once

#include <string>

// Writes `text` as a notice, or leaves it out for now, by the limit on
// lines of `kind` (a fixed name for lines alike, such as "alert"). A line
// that comes due later is written from the event loop.
void PageNotice(const std::string& kind, const std::string& text);
