// A small HTTP/1.1 server on 127.0.0.1 for the tests: it answers each path
// from a list of responses it is given, can hang, go down and come back on
// the same port, and remembers every request it received.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumenpane::test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  int status = 200;
  // Sent after the status line; a Content-Type here replaces the default
  // "text/html; charset=utf-8". Content-Length and Connection are the server's.
  HttpHeaders headers;
  std::string body;
  // Reads the request and never answers: the connection stays open until the
  // server goes down or the client gives up.
  bool hang = false;
  // Above zero: the head and the body's first `sent_at_once` bytes are sent
  // at once, then the rest one byte each interval.
  std::chrono::milliseconds byte_interval{0};
  std::size_t sent_at_once = 0;

  static HttpResponse Html(std::string body) { return {200, {}, std::move(body), false}; }
  static HttpResponse WithStatus(int status, std::string body = {}) {
    return {status, {}, std::move(body), false};
  }
  static HttpResponse Hang() { return {0, {}, {}, true}; }
  static HttpResponse Trickle(std::string body, std::size_t sent_at_once,
                              std::chrono::milliseconds byte_interval) {
    return {200, {}, std::move(body), false, byte_interval, sent_at_once};
  }
};

struct HttpRequest {
  std::string method;
  // The request target as sent, query included ("/page?x=1").
  std::string target;
  HttpHeaders headers;
  std::string body;
  // When the server had read all of it.
  std::chrono::steady_clock::time_point received{};

  // The value of the first header named `name` (any case); "" when absent.
  std::string Header(const std::string& name) const;
};

class HttpServer {
 public:
  // Listens at once on an ephemeral port; throws std::runtime_error if it can't.
  HttpServer();
  // Closes every connection, hanging ones too, and stops the thread.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`, which begins with "/".
  std::string Url(const std::string& path) const;

  // The n-th request for `path` (the target without its query) gets the n-th
  // response; once they are used up the last one repeats. A path with no
  // responses gets 404.
  void Serve(const std::string& path, std::vector<HttpResponse> responses);
  void Serve(const std::string& path, HttpResponse response);
  // Every HEAD request for `path` gets `response` (its head only), in place
  // of the list's; it still counts among the path's requests.
  void ServeHead(const std::string& path, HttpResponse response);

  // Stops listening and closes every connection; a connect is refused then.
  // Returns when that is done.
  void Down();
  // Listens again on the same port. Returns when connects are accepted;
  // throws std::runtime_error if the port can't be had.
  void Up();

  // Requests received for `path` (the target without its query), in order.
  int RequestCount(const std::string& path) const;
  std::vector<HttpRequest> Requests(const std::string& path) const;

 private:
  struct Connection;
  void Run();
  void SetWanted(bool up);
  void Listen();
  // Reads what has arrived; true while the connection stays open.
  bool Receive(Connection& connection);
  HttpResponse Answer(const HttpRequest& request);
  // Sends `body` to `fd` (which it then closes) one byte each `interval`,
  // on a thread of its own, until the server goes down.
  void Trickle(int fd, std::string body, std::chrono::milliseconds interval);

  std::uint16_t port_ = 0;
  int listen_fd_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool want_up_ = true;
  bool is_up_ = false;
  bool stopping_ = false;
  std::string up_error_;
  std::map<std::string, std::vector<HttpResponse>> routes_;
  std::map<std::string, HttpResponse> head_routes_;
  std::map<std::string, std::vector<HttpRequest>> requests_;

  std::thread thread_;
  std::vector<std::thread> tricklers_;
};

}  // namespace lumenpane::test
