#include "core/recovery_text.h"

#include <cstdio>

namespace {

// Each failure's sentence: "{address}" and "{detail}" are filled in.
struct FailureText {
  PageFailure failure;
  const char* sentence;
};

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

void ReplaceAll(std::string& text, const std::string& name, const std::string& value) {
  for (std::size_t at = text.find(name); at != std::string::npos;
       at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
}

std::string EscapeHtml(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
        break;
    }
  }
  return escaped;
}

std::string Capitalized(std::string text) {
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
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
  }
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
  ReplaceAll(sentence, "{address}", report.address);
  ReplaceAll(sentence, "{detail}", report.detail);
  return sentence;
}

std::string FailureNotice(const FailureReport& report, const std::string& start_address,
                          std::chrono::milliseconds wait) {
  return DescribeFailure(report) + "; loading " + start_address + " again in " + DescribeWait(wait);
}

std::string NetworkBackNotice(const std::string& start_address) {
  return "the network is back; loading " + start_address + " now";
}

std::string ServerBackNotice(const std::string& start_address) {
  return "the server answers again; loading " + start_address + " now";
}

std::string RecoveredNotice(const std::string& address) {
  return address + " is shown again";
}

std::string WaitingPageHtml(const FailureReport& report, const std::string& next_try_clock,
                            std::chrono::milliseconds wait) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Waiting</title><style>\n"
         "html, body { margin: 0; height: 100%; background: #15181c; color: #c9ced6;\n"
         "  font-family: sans-serif; overflow: hidden; }\n"
         "main { position: absolute; top: 50%; left: 8vw; right: 8vw;\n"
         "  transform: translateY(-50%); }\n"
         "h1 { font-size: 4vw; font-weight: normal; margin: 0 0 1em; word-break: break-all; }\n"
         "p { font-size: 2.2vw; margin: 0.6em 0; }\n"
         ".next { color: #8a929e; }\n"
         "</style></head><body><main>\n<h1>" +
         EscapeHtml(report.address) + "</h1>\n<p>" +
         EscapeHtml(Capitalized(DescribeFailure(report))) +
         ".</p>\n<p class=\"next\">Next try at " + EscapeHtml(next_try_clock) + " (in " +
         DescribeWait(wait) + ").</p>\n</main></body></html>\n";
}
