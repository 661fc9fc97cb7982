/*
 * Serves HTTP from one background thread that polls a wake pipe, the listening socket and the open
 * connections. That thread alone opens and closes these sockets once it runs; the other methods
 * change shared state under mutex_, and those that need the thread's attention write a byte to the
 * pipe. Receive gathers a request, Answer records it and picks the response, and the connection is
 * then closed unless the response hangs. Slow bodies are sent from threads of their own, so they
 * don't hold up the loop.
 */
#include "http_server.h"

#include "http_text.h"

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

std::system_error SystemError(const std::string& what) {
  // Reads errno, so it has to be called right after the call that failed.
  return std::system_error(errno, std::generic_category(), "HttpServer: " + what);
}

void SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a SIGPIPE that would end the test process.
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
  // What has come so far; a request may arrive in several pieces.
  std::string received;
  // Set once the response is to hang: the connection stays open and later bytes are read and
  // dropped.
  bool hung = false;
};

HttpServer::HttpServer() {
  int wake[2];
  // Run empties the pipe by reading until nothing is left, which would block for good without
  // O_NONBLOCK.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw SystemError("pipe2");
  wake_read_ = wake[0];
  wake_write_ = wake[1];
  // Before the thread starts, so port_ is known when the constructor returns and a failure reaches
  // the caller.
  Listen();
  is_up_ = true;
  thread_ = std::thread([this] { Run(); });
}

HttpServer::~HttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Run polls without a time limit and would not see stopping_ without this byte.
  const char byte = 0;
  (void)!::write(wake_write_, &byte, 1);
  // Ends the waits of the trickling threads, which watch the condition rather than the pipe.
  changed_.notify_all();
  // Comes before the tricklers: this thread is the one that adds to tricklers_, so the list can't
  // change any more after the join.
  thread_.join();
  for (std::thread& trickler : tricklers_) trickler.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  ::close(wake_read_);
  ::close(wake_write_);
}

std::string HttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::Serve(const std::string& path, std::vector<HttpResponse> responses) {
  std::lock_guard lock(mutex_);
  // Replaces the list but not the count of requests: a path already asked for twice answers its
  // next request with the third response of the new list.
  routes_[path] = std::move(responses);
}

void HttpServer::Serve(const std::string& path, HttpResponse response) {
  Serve(path, std::vector<HttpResponse>{std::move(response)});
}

void HttpServer::ServeHead(const std::string& path, HttpResponse response) {
  std::lock_guard lock(mutex_);
  head_routes_[path] = std::move(response);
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
  // An error left from an earlier Up would end the wait below at once.
  up_error_.clear();
  const char byte = 0;
  (void)!::write(wake_write_, &byte, 1);
  // Waiting releases mutex_, which Run needs to make the change and report it.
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
  // Lets Up bind the old port again while connections closed by Down still linger in TIME_WAIT.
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
  // Kept for later calls, which thereby bind the same port.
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
            // Withdraws the wish; otherwise the loop would try again without end. SetWanted finds
            // the reason in up_error_.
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
        // Changed after the sockets are, since SetWanted returns on it and promises the change is
        // done.
        is_up_ = want_up_;
        changed_.notify_all();
      }
    }

    // 2. Wait for the wake pipe, a new connection or data on an open one.
    std::vector<pollfd> watched{{wake_read_, POLLIN, 0}};
    if (listen_fd_ >= 0) watched.push_back({listen_fd_, POLLIN, 0});
    for (const auto& connection : connections) watched.push_back({connection.fd, POLLIN, 0});
    // A failed poll, as by a signal, leaves nothing usable in `watched`, so the round starts over.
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
    // Connections accepted just now are at the list's end without an entry in `watched`; the check
    // on `index` stops before them. `index` also moves on after an erase, which keeps both in
    // step.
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
  // 0 means that the client closed its side.
  if (n <= 0) return false;
  if (connection.hung) return true;  // Whatever else comes is not answered either.
  connection.received.append(buffer, static_cast<std::size_t>(n));

  // 1. Wait for the whole head, then for the body its Content-Length announces.
  const auto head_end = connection.received.find("\r\n\r\n");
  if (head_end == std::string::npos) return true;
  HttpRequest request = ParseHead(connection.received.substr(0, head_end));
  const std::string length_text = request.Header("Content-Length");
  const std::size_t body_length = length_text.empty() ? 0 : std::stoul(length_text);
  // The 4 is the blank line's "\r\n\r\n": with head_end 100 and a body of 20 bytes, 124 must have
  // arrived.
  if (connection.received.size() < head_end + 4 + body_length) return true;
  request.body = connection.received.substr(head_end + 4, body_length);

  // 2. Answer (or hang) and close.
  const HttpResponse response = Answer(request);
  if (response.hang) {
    connection.hung = true;
    return true;
  }
  const bool trickle = response.byte_interval.count() > 0 && request.method != "HEAD";
  SendAll(connection.fd, Serialize(response, request.method != "HEAD" && !trickle));
  if (trickle) {
    // substr throws when it starts past the end, so a `sent_at_once` above the body's size is cut
    // to it.
    const std::size_t at_once = std::min(response.sent_at_once, response.body.size());
    SendAll(connection.fd, response.body.substr(0, at_once));
    // Run closes connection.fd as soon as this returns false; the duplicate keeps the connection
    // open for the thread.
    Trickle(::dup(connection.fd), response.body.substr(at_once), response.byte_interval);
  }
  // Not while trickling: a shutdown acts on the connection itself and would silence the duplicate
  // too.
  if (!trickle) ::shutdown(connection.fd, SHUT_WR);
  return false;
}

void HttpServer::Trickle(int fd, std::string body, std::chrono::milliseconds interval) {
  std::lock_guard lock(mutex_);
  tricklers_.emplace_back([this, fd, body = std::move(body), interval] {
    for (char byte : body) {
      std::unique_lock wait(mutex_);
      // Serves as the pause before each byte, yet ends early when the server stops or goes down.
      // Three bytes at 100 ms go out at about 100, 200 and 300 ms.
      if (changed_.wait_for(wait, interval, [&] { return stopping_ || !want_up_; })) break;
      // Sending with mutex_ held would let a slow client block the whole server.
      wait.unlock();
      SendAll(fd, std::string(1, byte));
    }
    ::close(fd);
  });
}

HttpResponse HttpServer::Answer(const HttpRequest& request) {
  std::lock_guard lock(mutex_);
  const std::string path = PathOf(request.target);
  auto& received = requests_[path];
  // Recorded before the choice, so the count includes this request and is at least 1 below.
  received.push_back(request);
  received.back().received = std::chrono::steady_clock::now();
  const auto head_route = head_routes_.find(path);
  // A HEAD without a route of its own takes its response from the list like any other request.
  if (request.method == "HEAD" && head_route != head_routes_.end()) return head_route->second;
  const auto route = routes_.find(path);
  if (route == routes_.end() || route->second.empty())
    return HttpResponse::WithStatus(404, "<!DOCTYPE html><title>Not Found</title>Not Found");
  const auto& responses = route->second;
  // With three responses, requests 1 to 3 get entries 0 to 2, and the fifth gets min(5, 3) - 1 = 2
  // again. A HEAD counts too, so a GET after it gets the second entry.
  return responses[std::min(received.size(), responses.size()) - 1];
}

}  // namespace lumenpane::test
