// The test server itself, spoken to over plain sockets: what it answers,
// what it remembers, and that it hangs, goes down and comes back as told.
#include "http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace lumenpane::test {
namespace {

// A connection to the server; -1 when it was refused.
int Connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Half a second, in microseconds. Without this limit a recv on a connection that the server
  // holds open would block for good; with it ReadToEnd gets -1 and can report the silence.
  timeval timeout{0, 500 * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What came back until the server closed; nullopt if it sent nothing for 0.5 s.
std::optional<std::string> ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) return text;
    // The timeout lands here, and so does any other receive error. Bytes already gathered are
    // dropped, so an answer that stalls midway also gives nullopt; the trickle test relies on
    // that.
    if (n < 0) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// One request on a connection of its own. Each line in `extra_headers` must end with \r\n, as the
// blank line that ends the head follows directly. A refused connection and a silent server both
// give nullopt.
std::optional<std::string> Get(const HttpServer& server, const std::string& target,
                               const std::string& extra_headers = "") {
  const int fd = Connect(server.port());
  if (fd < 0) return std::nullopt;
  const std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers + "\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::optional<std::string> answer = ReadToEnd(fd);
  ::close(fd);
  return answer;
}

// Four requests meet three responses: the 503, then "first", then "second" twice. The targets
// carry a query, yet both the responses and the count go by the path alone.
TEST(HttpServerTest, AnswersEachRequestWithTheNextResponseAndRepeatsTheLast) {
  HttpServer server;
  server.Serve("/page", {HttpResponse::WithStatus(503, "busy"), HttpResponse::Html("first"),
                         HttpResponse::Html("second")});
  const std::string expected[] = {"503 Service Unavailable", "first", "second", "second"};
  for (const std::string& part : expected) {
    const auto answer = Get(server, "/page?try");
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->find(part), std::string::npos) << *answer;
  }
  EXPECT_EQ(server.RequestCount("/page"), 4);
}

TEST(HttpServerTest, SendsTheGivenHeadersAndBody) {
  HttpServer server;
  server.Serve("/file", HttpResponse{200,
                                     {{"Content-Type", "application/pdf"},
                                      {"Content-Disposition", "attachment; filename=\"a.pdf\""}},
                                     "%PDF",
                                     false});
  // The whole text is compared, so the order of the headers counts too. Content-Length is 4 for
  // the four bytes of %PDF, and the given Content-Type must not be joined by a default one.
  EXPECT_EQ(Get(server, "/file"),
            "HTTP/1.1 200 OK\r\n"
            "Content-Type: application/pdf\r\n"
            "Content-Disposition: attachment; filename=\"a.pdf\"\r\n"
            "Content-Length: 4\r\n"
            "Connection: close\r\n\r\n%PDF");
}

TEST(HttpServerTest, AnswersUnknownPathsWithNotFound) {
  HttpServer server;
  const auto answer = Get(server, "/nothing");
  ASSERT_TRUE(answer);
  // A backward search from position 0 can match only there, so this asks how the answer starts.
  EXPECT_EQ(answer->rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << *answer;
}

TEST(HttpServerTest, RemembersEachRequestsHeaders) {
  HttpServer server;
  server.Serve("/secret", HttpResponse::WithStatus(401));
  // Sent in lower case and looked up below as "Authorization", so the lookup must ignore case.
  Get(server, "/secret?a=1", "authorization: Basic dTpw\r\n");
  const auto requests = server.Requests("/secret");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/secret?a=1");
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic dTpw");
  EXPECT_EQ(requests[0].Header("Cookie"), "");
}

TEST(HttpServerTest, HangsUntilItGoesDown) {
  HttpServer server;
  server.Serve("/slow", HttpResponse::Hang());
  const int fd = Connect(server.port());
  ASSERT_GE(fd, 0);
  const std::string request = "GET /slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // A timeout, not an end: the server has kept the connection open. The same socket must later
  // read as closed, which gives an empty string instead of nullopt, so Get, which closes its
  // socket, would not do here.
  EXPECT_EQ(ReadToEnd(fd), std::nullopt);
  EXPECT_EQ(server.RequestCount("/slow"), 1);
  server.Down();
  EXPECT_EQ(ReadToEnd(fd), "");
  ::close(fd);
}

TEST(HttpServerTest, GoesDownAndComesBackOnTheSamePort) {
  HttpServer server;
  server.Serve("/", HttpResponse::Html("up"));
  const std::uint16_t port = server.port();
  server.Down();
  EXPECT_EQ(Connect(port), -1);
  EXPECT_EQ(Get(server, "/"), std::nullopt);
  server.Up();
  EXPECT_EQ(server.port(), port);
  const auto answer = Get(server, "/");
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find("\r\n\r\nup"), std::string::npos);
  // The attempt made while the server was down never reached it, so only the one after Up counts.
  EXPECT_EQ(server.RequestCount("/"), 1);
}

TEST(HttpServerTest, TricklesABodyAfterItsFirstBytesAndStopsWhenItGoesDown) {
  HttpServer server;
  // The receive timeout holds for each recv, not for the whole answer, so pauses of 20 ms stay far
  // below its 500 ms.
  server.Serve("/slow", HttpResponse::Trickle("ab-cd", 2, std::chrono::milliseconds(20)));
  const std::optional<std::string> answer = Get(server, "/slow");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->substr(answer->find("\r\n\r\n") + 4), "ab-cd");
  EXPECT_NE(answer->find("Content-Length: 5\r\n"), std::string::npos) << *answer;
  // A body of an hour a byte ends with the server.
  server.Serve("/stuck", HttpResponse::Trickle("ab-cd", 2, std::chrono::hours(1)));
  const int fd = Connect(server.port());
  const std::string request = "GET /stuck HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  EXPECT_EQ(ReadToEnd(fd), std::nullopt);  // the first bytes, then nothing for 0.5 s
  // Passing means that Down returns: waiting for the three bytes left would take hours.
  server.Down();
  ::close(fd);
}

}  // namespace
}  // namespace lumenpane::test
