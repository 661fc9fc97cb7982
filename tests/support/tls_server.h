// HTTPS servers whose certificates are refused, for the tests of what the
// program says of them: each certificate is made with openssl in a folder of
// the test's own and served by openssl's own HTTPS server on 127.0.0.1.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"

namespace lumenpane::test {

struct CertificateCase {
  const char* name;
  // The openssl commands that make key.pem and cert.pem, one after the other.
  std::vector<std::vector<std::string>> commands;
  // What the program says is wrong with the certificate.
  const char* reason;
  // Whether the certificate ends in the second it was made, so that it has
  // expired once that second is over.
  bool ends_at_once = false;
};

void PrintTo(const CertificateCase& row, std::ostream* out);

// A certificate of each kind of fault the program names.
extern const std::vector<CertificateCase> kCertificateCases;

class TlsServer {
 public:
  // Makes and serves its certificate in `folder`, which must exist.
  explicit TlsServer(std::filesystem::path folder);
  // Makes key.pem and cert.pem for `row`; returns openssl's standard error
  // when a command fails, or "". Waits out a certificate that ends at once.
  std::string Make(const CertificateCase& row);
  // What the server serves, with which certificate and key of the folder.
  struct Serving {
    std::string certificate = "cert.pem";
    std::string key = "key.pem";
    // The folder's files (openssl's -WWW), or else a page about the
    // connection (-www).
    bool files = false;
  };
  // Serves on a free port of 127.0.0.1; returns the port, or 0 (its standard
  // error then says why).
  int Serve(const Serving& serving);
  int Serve() { return Serve(Serving{}); }
  std::string Stderr() const;

 private:
  ProcessOptions Openssl(std::vector<std::string> arguments, const std::string& name) const;

  std::filesystem::path folder_;
  std::unique_ptr<ChildProcess> server_;
};

}  // namespace lumenpane::test
