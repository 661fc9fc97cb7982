/*
 * Turns the head of an HTTP request into an HttpRequest, and an HttpResponse into the bytes to
 * send. Both directions work on whole strings and keep no state, so calls may come in any order.
 * Parsing is lenient: a malformed line is skipped or leaves fields empty instead of raising an
 * error.
 */
#include "http_text.h"

#include <strings.h>

#include <algorithm>
#include <utility>

namespace lumenpane::test {

namespace {

constexpr const char* kDefaultContentType = "text/html; charset=utf-8";

const char* ReasonPhrase(int status) {
  static const std::pair<int, const char*> kPhrases[] = {{200, "OK"},
                                                         {204, "No Content"},
                                                         {301, "Moved Permanently"},
                                                         {302, "Found"},
                                                         {304, "Not Modified"},
                                                         {401, "Unauthorized"},
                                                         {403, "Forbidden"},
                                                         {404, "Not Found"},
                                                         {410, "Gone"},
                                                         {500, "Internal Server Error"},
                                                         {502, "Bad Gateway"},
                                                         {503, "Service Unavailable"},
                                                         {504, "Gateway Timeout"}};
  for (const auto& [code, phrase] : kPhrases)
    if (code == status) return phrase;
  // A code outside the table still gets a phrase, so the status line keeps its three parts.
  return "Status";
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string PathOf(const std::string& target) {
  return target.substr(0, target.find('?'));
}

HttpRequest ParseHead(const std::string& head) {
  HttpRequest request;
  std::size_t line_start = 0;
  bool first = true;
  while (line_start < head.size()) {
    std::size_t line_end = head.find("\r\n", line_start);
    // The last line may have no \r\n of its own, as the head ends before the blank line.
    if (line_end == std::string::npos) line_end = head.size();
    const std::string line = head.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    if (first) {
      first = false;
      const auto space1 = line.find(' ');
      // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so the target is the 4 characters from
      // 4 on, "/a?b". With no second space the length becomes huge and substr stops at the line's
      // end.
      const auto space2 = line.find(' ', space1 + 1);
      request.method = line.substr(0, space1);
      if (space1 != std::string::npos)
        request.target = line.substr(space1 + 1, space2 - space1 - 1);
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
  }
  return request;
}

std::string Serialize(const HttpResponse& response, bool with_body) {
  std::string text =
      "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) + "\r\n";
  const bool has_type =
      std::any_of(response.headers.begin(), response.headers.end(),
                  [](const auto& header) { return SameName(header.first, "Content-Type"); });
  if (!has_type) text += std::string("Content-Type: ") + kDefaultContentType + "\r\n";
  for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
  // Counts the full body even when `with_body` is false, so a head sent alone still announces the
  // length of its body.
  text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  text += "Connection: close\r\n\r\n";
  if (with_body) text += response.body;
  return text;
}

}  // namespace lumenpane::test
