// Our own look at an https server's certificate, for a load the engine gave
// up without saying why: a HEAD request of the address that accepts no
// certificate the TLS library finds fault with, and reports what it found.
// One check at a time: a new one ends the one before.
#pragma once

#include <functional>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _SoupSession SoupSession;

class CertificateCheck {
 public:
  CertificateCheck() = default;
  ~CertificateCheck();
  CertificateCheck(const CertificateCheck&) = delete;
  CertificateCheck& operator=(const CertificateCheck&) = delete;

  // Asks the server of `address` (an https address) for its certificate;
  // `done` gets the GTlsCertificateFlags of what is wrong with it: 0 when it
  // was accepted, when nothing answered within a few seconds or when
  // `address` is no https address. Not called if the check is ended first.
  void Start(const std::string& address, std::function<void(unsigned flags)> done);
  // Ends the check under way, if any: its `done` is never called.
  void End();

 private:
  SoupSession* session_ = nullptr;
  GCancellable* cancellable_ = nullptr;
};
