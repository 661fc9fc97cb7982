#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <stdexcept>
#include <system_error>

namespace lumenpane::test {

namespace {

constexpr const char* kDefaultContentType = "text/html; charset=utf-8";

std::system_error SystemError(const std::string& what) {
  return std::system_error(errno, std::generic_category(), "HttpServer: " + what);
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Status";
  }
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string PathOf(const std::string& target) {
  return target.substr(0, target.find('?'));
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Parses the request line and headers of `head` (which ends before the blank line).
HttpRequest ParseHead(const std::string& head) {
  HttpRequest request;
  std::size_t line_start = 0;
  bool first = true;
  while (line_start < head.size()) {
    std::size_t line_end = head.find("\r\n", line_start);
    if (line_end == std::string::npos) line_end = head.size();
    const std::string line = head.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    if (first) {
      first = false;
      const auto space1 = line.find(' ');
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
  text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  text += "Connection: close\r\n\r\n";
  if (with_body) text += response.body;
  return text;
}

void SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // The client went away; nothing more to tell it.
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string HttpRequest::Header(const std::string& name) const {
  for (const auto& [header, value] : headers)
    if (SameName(header, name)) return value;
  return {};
}

struct HttpServer::Connection {
  int fd = -1;
  std::string received;
  bool hung = false;
};

HttpServer::HttpServer() {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw SystemError("pipe2");
  wake_read_ = wake[0];
  wake_write_ = wake[1];
  Listen();
  is_up_ = true;
  thread_ = std::thread([this] { Run(); });
}

HttpServer::~HttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  const char byte = 0;
  (void)!::write(wake_write_, &byte, 1);
  thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  ::close(wake_read_);
  ::close(wake_write_);
}

std::string HttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::Serve(const std::string& path, std::vector<HttpResponse> responses) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(responses);
}

void HttpServer::Serve(const std::string& path, HttpResponse response) {
  Serve(path, std::vector<HttpResponse>{std::move(response)});
}

void HttpServer::Down() {
  SetWanted(false);
}

void HttpServer::Up() {
  SetWanted(true);
}

void HttpServer::SetWanted(bool up) {
  std::unique_lock lock(mutex_);
  want_up_ = up;
  up_error_.clear();
  const char byte = 0;
  (void)!::write(wake_write_, &byte, 1);
  changed_.wait(lock, [&] { return is_up_ == up || !up_error_.empty(); });
  if (!up_error_.empty()) throw std::runtime_error(up_error_);
}

int HttpServer::RequestCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = requests_.find(path);
  return found == requests_.end() ? 0 : static_cast<int>(found->second.size());
}

std::vector<HttpRequest> HttpServer::Requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = requests_.find(path);
  return found == requests_.end() ? std::vector<HttpRequest>{} : found->second;
}

void HttpServer::Listen() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw SystemError("socket");
  const int on = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);  // 0 the first time: any free port.
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw SystemError("bind to port " + std::to_string(port_));
  if (::listen(listen_fd_, 64) != 0) throw SystemError("listen");
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

void HttpServer::Run() {
  std::list<Connection> connections;
  for (;;) {
    // 1. Go down or up as asked, or end.
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      if (want_up_ != is_up_) {
        if (want_up_) {
          try {
            Listen();
          } catch (const std::exception& error) {
            up_error_ = error.what();
            want_up_ = false;
            changed_.notify_all();
            continue;
          }
        } else {
          ::close(listen_fd_);
          listen_fd_ = -1;
          for (auto& connection : connections) ::close(connection.fd);
          connections.clear();
        }
        is_up_ = want_up_;
        changed_.notify_all();
      }
    }

    // 2. Wait for the wake pipe, a new connection or data on an open one.
    std::vector<pollfd> watched{{wake_read_, POLLIN, 0}};
    if (listen_fd_ >= 0) watched.push_back({listen_fd_, POLLIN, 0});
    for (const auto& connection : connections) watched.push_back({connection.fd, POLLIN, 0});
    if (::poll(watched.data(), watched.size(), -1) < 0) continue;

    // 3. Empty the wake pipe; the state is checked at the top.
    char drain[64];
    while (::read(wake_read_, drain, sizeof drain) > 0) {
    }

    // 4. Take new connections, then serve the open ones that have news.
    std::size_t index = 1;
    if (listen_fd_ >= 0) {
      if (watched[index].revents & POLLIN) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) connections.push_back({fd, {}, false});
      }
      ++index;
    }
    for (auto it = connections.begin(); it != connections.end() && index < watched.size();
         ++index) {
      if (watched[index].revents == 0 || Receive(*it)) {
        ++it;
        continue;
      }
      ::close(it->fd);
      it = connections.erase(it);
    }
  }
  for (auto& connection : connections) ::close(connection.fd);
}

bool HttpServer::Receive(Connection& connection) {
  char buffer[4096];
  const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  if (connection.hung) return true;  // Whatever else comes is not answered either.
  connection.received.append(buffer, static_cast<std::size_t>(n));

  // 1. Wait for the whole head, then for the body its Content-Length announces.
  const auto head_end = connection.received.find("\r\n\r\n");
  if (head_end == std::string::npos) return true;
  HttpRequest request = ParseHead(connection.received.substr(0, head_end));
  const std::string length_text = request.Header("Content-Length");
  const std::size_t body_length = length_text.empty() ? 0 : std::stoul(length_text);
  if (connection.received.size() < head_end + 4 + body_length) return true;
  request.body = connection.received.substr(head_end + 4, body_length);

  // 2. Answer (or hang) and close.
  const HttpResponse response = Answer(request);
  if (response.hang) {
    connection.hung = true;
    return true;
  }
  SendAll(connection.fd, Serialize(response, request.method != "HEAD"));
  ::shutdown(connection.fd, SHUT_WR);
  return false;
}

HttpResponse HttpServer::Answer(const HttpRequest& request) {
  std::lock_guard lock(mutex_);
  const std::string path = PathOf(request.target);
  auto& received = requests_[path];
  received.push_back(request);
  const auto route = routes_.find(path);
  if (route == routes_.end() || route->second.empty())
    return HttpResponse::WithStatus(404, "<!DOCTYPE html><title>Not Found</title>Not Found");
  const auto& responses = route->second;
  return responses[std::min(received.size(), responses.size()) - 1];
}

}  // namespace lumenpane::test
