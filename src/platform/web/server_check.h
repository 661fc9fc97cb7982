// A light check whether the start address's server answers again, while the
// page waits for a far try: for an http or https address a HEAD request of
// the address itself (its status counts), for another address with a host a
// connection to it. One check at a time: a new one ends the one before.
#pragma once

#include <functional>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _SoupSession SoupSession;

class ServerCheck {
 public:
  // The status a check reports when only a connection was made, and when
  // nothing answered.
  static constexpr int kConnected = 0;
  static constexpr int kNoAnswer = -1;

  // Whether `address` names a server that can be checked.
  static bool Checkable(const std::string& address);

  ServerCheck() = default;
  ~ServerCheck();
  ServerCheck(const ServerCheck&) = delete;
  ServerCheck& operator=(const ServerCheck&) = delete;

  // Checks `address`'s server; `done` gets the answer's status, kConnected
  // or kNoAnswer, unless the check is ended first.
  void Start(const std::string& address, std::function<void(int status)> done);
  // Ends the check under way, if any: its `done` is never called.
  void End();

 private:
  SoupSession* session_ = nullptr;
  GCancellable* cancellable_ = nullptr;
};
