// What the page's recovery says: its lines on standard error and the text of
// the screen it shows while it waits for the next try. Pure functions. Every
// address in them is written as ShownAddress writes it, its secrets hidden.
#pragma once

#include <chrono>
#include <string>

// "250 ms", "5 s", "1.5 s", "1 min", "2 min 30 s".
std::string DescribeWait(std::chrono::milliseconds wait);

enum class PageFailure {
  kCrashed,       // the web process crashed
  kMemoryLimit,   // the web process went over its memory limit
  kUnresponsive,  // the web process stopped answering and was ended
  kLoadFailed,    // the main-frame load failed (network, TLS ...)
  kServerError,   // the main frame's answer had a status of 500 or above, 404 or 410
  kNoResponse,    // the main-frame load had no answer in time
  kCannotShow,    // the main frame's answer is none the view shows (a download ...)
  kEmpty,         // the main frame's answer was empty
  kStalled,       // the main frame's answer began, then no byte came for a while
};

// One failure: what happened, at which address, and its detail (the
// engine's error text, the status code, the status and type, or the time
// limit).
struct FailureReport {
  PageFailure failure;
  std::string address;
  std::string detail;
};

// The failure as a short sentence without a full stop:
// "the page's process ended (crashed)", "no response from http://x/ in 45 s".
std::string DescribeFailure(const FailureReport& report);

// The reason, for a failed load's detail, when the engine refuses to load
// `address` because of its port (one on the engine's list of ports that
// belong to other protocols): "the engine does not load pages from port 6000".
std::string RestrictedPortReason(const std::string& address);
// The reason when the engine gave a load up by itself and said no more.
inline constexpr const char* kEngineCancelledReason = "the engine gave up the load by itself";

// The line for standard error (without the program's name): what happened
// and when `start_address` is loaded again.
std::string FailureNotice(const FailureReport& report, const std::string& start_address,
                          std::chrono::milliseconds wait);
// The line when the network has come back and a try is made at once.
std::string NetworkBackNotice(const std::string& start_address);
// The line when a light check found the server answering again.
std::string ServerBackNotice(const std::string& start_address);
// The line when the network process had not answered for `unanswered` and
// was ended, and `start_address` is loaded again at once.
std::string NetworkStalledNotice(std::chrono::milliseconds unanswered,
                                 const std::string& start_address);
// The line when the page has loaded again after failures.
std::string RecoveredNotice(const std::string& address);

// The waiting screen's text: the address that could not be shown, the
// reason as a sentence (capitalised, unless it begins with the address), and when the next try
// comes (`next_try_clock`, a local time such as "14:05:09", and `wait`).
struct WaitingScreenText {
  std::string address;
  std::string reason;
  std::string next_try;
};
WaitingScreenText WaitingText(const FailureReport& report, const std::string& next_try_clock,
                              std::chrono::milliseconds wait);
