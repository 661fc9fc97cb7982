// The HTTP text of the tests' server: reading a request's head, writing a
// response.
#pragma once

#include <string>

#include "http_server.h"

namespace lumenpane::test {

// Header names are the same in any case.
bool SameName(const std::string& a, const std::string& b);
// The request target without its query.
std::string PathOf(const std::string& target);
// The request line and headers of `head` (which ends before the blank line).
HttpRequest ParseHead(const std::string& head);
// The response's status line, headers (a default type, its length, and
// Connection: close) and, `with_body`, its body.
std::string Serialize(const HttpResponse& response, bool with_body);

}  // namespace lumenpane::test
