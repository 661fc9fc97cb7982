/*
 * Makes certificates with the openssl command and serves them with its s_server, each run as a
 * child process in one folder. Make comes before Serve: it leaves key.pem and cert.pem in that
 * folder, where Serve looks for them by default. Serve keeps its process in the object, so the
 * server's standard error can be read afterwards.
 */
#include "tls_server.h"

#include <thread>

#include "wait.h"

namespace lumenpane::test {
namespace {

constexpr const char* kOpenssl = "/usr/bin/openssl";

using Arguments = std::vector<std::string>;

// A new key and a certificate signed with it, for `subject`, valid from now
// for a day.
Arguments SelfSigned(const std::string& subject, const std::string& alt_name) {
  // The file names are relative to the working directory that Openssl sets. -nodes leaves the key
  // without a passphrase, so nothing has to be typed when it is used.
  return {"req",    "-x509",    "-newkey",
          "ec",     "-pkeyopt", "ec_paramgen_curve:prime256v1",
          "-nodes", "-keyout",  "key.pem",
          "-out",   "cert.pem", "-subj",
          subject,  "-addext",  "subjectAltName=" + alt_name,
          "-days",  "1"};
}

}  // namespace

void PrintTo(const CertificateCase& row, std::ostream* out) {
  *out << row.name;
}

const std::vector<CertificateCase> kCertificateCases = {
    {"SelfSigned",
     {SelfSigned("/CN=127.0.0.1", "IP:127.0.0.1")},
     "the server's TLS certificate is self-signed or from an untrusted issuer"},
    // Signed again to end as it begins. (Debian 13's OpenSSL refuses a
    // negative -days, an end before the start; Debian 12's has no -not_after.)
    {"Expired",
     {SelfSigned("/CN=127.0.0.1", "IP:127.0.0.1"),
      {"x509", "-in", "cert.pem", "-signkey", "key.pem", "-days", "0", "-out", "cert.pem"}},
     "the server's TLS certificate has expired and is self-signed or from an untrusted issuer",
     true},
    {"WrongHost",
     {SelfSigned("/CN=board.example", "DNS:board.example")},
     "the server's TLS certificate is self-signed or from an untrusted issuer and is for another "
     "host"},
};

TlsServer::TlsServer(std::filesystem::path folder) : folder_(std::move(folder)) {}

ProcessOptions TlsServer::Openssl(Arguments arguments, const std::string& name) const {
  ProcessOptions options;
  options.binary = kOpenssl;
  options.arguments = std::move(arguments);
  options.working_directory = folder_;
  options.environment = {{"PATH", "/usr/bin:/bin"}};
  options.stdout_file = folder_ / (name + ".out");
  options.stderr_file = folder_ / (name + ".err");
  return options;
}

std::string TlsServer::Make(const CertificateCase& row) {
  for (const Arguments& arguments : row.commands) {
    // Each command has to end before the next starts, since a later one may read the cert.pem that
    // an earlier one wrote.
    ChildProcess openssl(Openssl(arguments, "openssl"));
    std::optional<ExitStatus> status = openssl.WaitForExit(kExitDeadline);
    WaitUntil([&] { return openssl.OutputEnded(); }, seconds(5));
    // A command that is still running at the deadline counts as failed too; the message begins
    // with its subcommand, such as "openssl req: ".
    if (!status || status->ToString() != "exit code 0")
      return "openssl " + arguments.front() + ": " + openssl.Stderr();
  }
  // Certificate times are whole seconds, so after one second the clock is past the end.
  if (row.ends_at_once) std::this_thread::sleep_for(seconds(1));
  return {};
}

int TlsServer::Serve(const Serving& serving) {
  // Port 0 lets the system choose a free port, which s_server then reports on its standard output.
  server_ = std::make_unique<ChildProcess>(
      Openssl({"s_server", serving.files ? "-WWW" : "-www", "-cert", serving.certificate, "-key",
               serving.key, "-accept", "127.0.0.1:0"},
              "s_server"));
  const std::string prefix = "ACCEPT 127.0.0.1:";
  int port = 0;
  WaitUntil(
      [&] {
        const std::string out = server_->Stdout();
        const std::size_t at = out.find(prefix);
        // Waits for the line break too: output read halfway could show 43 of port 43127.
        if (at != std::string::npos && out.find('\n', at) != std::string::npos)
          port = std::stoi(out.substr(at + prefix.size()));
        return port != 0 || !server_->Running();
      },
      kStartDeadline);
  // Still 0 when the server ended or the deadline passed before the line came.
  return port;
}

std::string TlsServer::Stderr() const {
  // Before Serve there is no process to ask.
  return server_ != nullptr ? server_->Stderr() : std::string();
}

}  // namespace lumenpane::test
