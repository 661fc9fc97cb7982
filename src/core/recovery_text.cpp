/*
 * Builds the recovery's sentences from a table of templates. DescribeFailure picks the row for the
 * failure and fills in its address and detail; FailureNotice adds the next try to that sentence,
 * and WaitingText makes it the reason on the screen. Addresses pass through ShownAddress and waits
 * through DescribeWait, so the line and the screen write them alike. The functions share only the
 * constant table, and printing is left to the caller.
 */
#include "core/recovery_text.h"

#include <algorithm>
#include <cstdio>

#include "core/shown_address.h"

namespace {

// Each failure's sentence: "{address}" and "{detail}" are filled in.
struct FailureText {
  PageFailure failure;
  const char* sentence;
};

// Each value of PageFailure needs a row: DescribeFailure gives an empty sentence for one without.
// A template that lacks {detail} drops the report's detail.
constexpr FailureText kFailureTexts[] = {
    {PageFailure::kCrashed, "the page's process ended (crashed)"},
    {PageFailure::kMemoryLimit, "the page's process ended (it used too much memory)"},
    {PageFailure::kUnresponsive, "the page did not respond for {detail}; its process was ended"},
    {PageFailure::kLoadFailed, "could not load {address} ({detail})"},
    {PageFailure::kServerError, "{address} answered with status {detail}"},
    {PageFailure::kNoResponse, "no response from {address} in {detail}"},
    {PageFailure::kCannotShow, "{address} sent an answer that can't be shown ({detail})"},
    {PageFailure::kEmpty, "{address} answered with an empty page"},
    {PageFailure::kStalled, "{address} sent nothing more for {detail}"},
};

// The search goes on behind the inserted value, so a value that contains the placeholder is not
// filled in again and the loop ends. The name must not be empty.
void ReplaceAll(std::string& text, const std::string& name, const std::string& value) {
  for (std::size_t at = text.find(name); at != std::string::npos;
       at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
}

std::string Capitalized(std::string text) {
  // ASCII letters only, whatever the locale: 'c' is 99 and becomes 67, 'C'. Other first characters
  // stay.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

}  // namespace

std::string DescribeWait(std::chrono::milliseconds wait) {
  const long long ms = wait.count();
  if (ms < 1000) return std::to_string(ms) + " ms";
  if (ms < 60'000) {
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    char text[32];
    // Between 1000 and 59999 ms the text has at most 6 characters, so it fits; 1540 ms gives "1.5
    // s".
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
  }
  // Rounded to whole seconds before the split into minutes: 89600 ms becomes 90 s and so "1 min 30
  // s", while 60400 ms is just "1 min".
  const long long seconds = (ms + 500) / 1000;
  std::string text = std::to_string(seconds / 60) + " min";
  // Appended piece by piece: GCC 12's optimiser warns falsely (-Wrestrict)
  // about " " + std::string here.
  if (seconds % 60 != 0) {
    text += ' ';
    text += std::to_string(seconds % 60);
    text += " s";
  }
  return text;
}

std::string DescribeFailure(const FailureReport& report) {
  std::string sentence;
  for (const FailureText& row : kFailureTexts)
    if (row.failure == report.failure) sentence = row.sentence;
  ReplaceAll(sentence, "{address}", ShownAddress(report.address));
  // The detail goes in last, so an "{address}" inside the engine's text is left as it is.
  ReplaceAll(sentence, "{detail}", report.detail);
  return sentence;
}

std::string RestrictedPortReason(const std::string& address) {
  // The port follows the host (after the user part, and after an IPv6
  // address's "]"), up to the path, query or fragment.
  const std::size_t scheme_end = address.find("://");
  const std::size_t host_start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  // With no path, query or fragment the search gives npos, which min turns into the end of the
  // address.
  const std::size_t host_end = std::min(address.find_first_of("/?#", host_start), address.size());
  std::string authority = address.substr(host_start, host_end - host_start);
  // Removed before the colon is looked for, so that a colon between user and password is not taken
  // for the port's.
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
    authority.erase(0, at + 1);
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  std::string port;
  // A colon before the "]" belongs to the IPv6 address: [::1] alone has its last colon at 2 and
  // the bracket at 4, so it has no port.
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket))
    port = authority.substr(colon + 1);
  // An empty port or one with other characters gets the wording without a number.
  const bool digits = !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
  return digits ? "the engine does not load pages from port " + port
                : "the engine does not load pages from that port";
}

std::string FailureNotice(const FailureReport& report, const std::string& start_address,
                          std::chrono::milliseconds wait) {
  // The two addresses may differ: the failure can be at a page reached by a redirect, while the
  // next load is of the start address.
  return DescribeFailure(report) + "; loading " + ShownAddress(start_address) + " again in " +
         DescribeWait(wait);
}

std::string NetworkBackNotice(const std::string& start_address) {
  return "the network is back; loading " + ShownAddress(start_address) + " now";
}

std::string ServerBackNotice(const std::string& start_address) {
  return "the server answers again; loading " + ShownAddress(start_address) + " now";
}

std::string NetworkStalledNotice(std::chrono::milliseconds unanswered,
                                 const std::string& start_address) {
  return "the page's network process did not answer for " + DescribeWait(unanswered) +
         " and was ended; loading " + ShownAddress(start_address) + " again now";
}

std::string RecoveredNotice(const std::string& address) {
  return ShownAddress(address) + " is shown again";
}

WaitingScreenText WaitingText(const FailureReport& report, const std::string& next_try_clock,
                              std::chrono::milliseconds wait) {
  // A sentence that begins with the address keeps the address as it is written.
  std::string reason = DescribeFailure(report);
  const std::string address = ShownAddress(report.address);
  // An empty address would match the beginning of every reason, so it is tested apart and the
  // reason is capitalised.
  if (address.empty() || reason.compare(0, address.size(), address) != 0)
    reason = Capitalized(std::move(reason));
  return {address, reason + ".",
          "Next try at " + next_try_clock + " (in " + DescribeWait(wait) + ")."};
}
