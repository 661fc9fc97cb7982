// A server whose TLS certificate is refused: the line of every try names
// what is wrong with it (the waiting page, which shows, says the same), and
// the address's token is hidden. Each certificate is made with openssl for the test, and
// served by openssl's own HTTPS server on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "program_test.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOpenssl = "/usr/bin/openssl";
// The background of the page the program shows while it waits.
constexpr Rgb kWaitingColour{21, 24, 28};

using Arguments = std::vector<std::string>;

// A new key and a certificate signed with it, for `subject`, valid from now
// for a day.
Arguments SelfSigned(const std::string& subject, const std::string& alt_name) {
  return {"req",    "-x509",    "-newkey",
          "ec",     "-pkeyopt", "ec_paramgen_curve:prime256v1",
          "-nodes", "-keyout",  "key.pem",
          "-out",   "cert.pem", "-subj",
          subject,  "-addext",  "subjectAltName=" + alt_name,
          "-days",  "1"};
}

struct CertificateCase {
  const char* name;
  // The openssl commands that make key.pem and cert.pem, one after the other.
  std::vector<Arguments> commands;
  const char* reason;
  // Whether the certificate ends in the second it was made, so that it has
  // expired once that second is over.
  bool ends_at_once = false;
};

void PrintTo(const CertificateCase& row, std::ostream* out) {
  *out << row.name;
}

const CertificateCase kCertificateCases[] = {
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

class TlsTest : public ProgramTest, public ::testing::WithParamInterface<CertificateCase> {
 protected:
  fs::path CertificateDir() const { return tmp_dir(); }

  ProcessOptions Openssl(Arguments arguments, const std::string& name) const {
    ProcessOptions options;
    options.binary = kOpenssl;
    options.arguments = std::move(arguments);
    options.working_directory = CertificateDir();
    options.environment = {{"PATH", "/usr/bin:/bin"}};
    options.stdout_file = CertificateDir() / (name + ".out");
    options.stderr_file = CertificateDir() / (name + ".err");
    return options;
  }

  // Runs one openssl command to its end; its standard error when it fails.
  std::string Run(const Arguments& arguments) {
    ChildProcess openssl(Openssl(arguments, "openssl"));
    std::optional<ExitStatus> status = openssl.WaitForExit(kExitDeadline);
    WaitUntil([&] { return openssl.OutputEnded(); }, seconds(5));
    if (status && status->ToString() == "exit code 0") return {};
    return "openssl " + arguments.front() + ": " + openssl.Stderr();
  }

  // Serves cert.pem on a free port of 127.0.0.1; returns the port, or 0.
  int Serve() {
    server_ = std::make_unique<ChildProcess>(Openssl(
        {"s_server", "-www", "-cert", "cert.pem", "-key", "key.pem", "-accept", "127.0.0.1:0"},
        "s_server"));
    const std::string prefix = "ACCEPT 127.0.0.1:";
    int port = 0;
    WaitUntil(
        [&] {
          const std::string out = server_->Stdout();
          const std::size_t at = out.find(prefix);
          if (at != std::string::npos && out.find('\n', at) != std::string::npos)
            port = std::stoi(out.substr(at + prefix.size()));
          return port != 0 || !server_->Running();
        },
        kStartDeadline);
    return port;
  }

  std::unique_ptr<ChildProcess> server_;
};

TEST_P(TlsTest, SaysWhatIsWrongWithTheCertificateAndShowsTheWaitingPage) {
  for (const Arguments& command : GetParam().commands) ASSERT_EQ(Run(command), "");
  if (GetParam().ends_at_once) std::this_thread::sleep_for(seconds(1));
  const int port = Serve();
  ASSERT_NE(port, 0) << "openssl s_server did not listen: " << server_->Stderr();
  StartDisplay(800, 600);
  const std::string address = "https://127.0.0.1:" + std::to_string(port) + "/";
  WriteFile(url_file(), address + "?token=abc123secret\r\n");
  LaunchOptions options;
  options.arguments = {"x"};
  options.environment["LUMENPANE_TEST_RECOVERY_TIME_SCALE"] = "0.1";
  Launch(std::move(options));

  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  EXPECT_TRUE(WaitForColour({{0, 0}, {799, 599}}, kWaitingColour)) << "not the waiting page";
  // Every try names the certificate's problem: the engine now and then gives
  // a try up without a word, for a certificate it has refused before.
  constexpr std::size_t kTries = 5;
  // Their waits add up to 9.6 s, besides each try's own time on a loaded machine.
  ASSERT_TRUE(WaitUntil([&] { return ProgramMessages().size() >= kTries; }, seconds(40)))
      << program().Stderr();
  const std::string shown = address + "?token=\xE2\x80\xA6";
  const char* const waits[kTries] = {"100 ms", "500 ms", "3 s", "6 s", ""};
  const std::vector<std::string> lines = ProgramMessages();
  for (std::size_t line = 0; line < kTries; ++line)
    EXPECT_EQ(lines[line].rfind("lumenpane: could not load " + shown + " (" + GetParam().reason +
                                    "); loading " + shown + " again in " + waits[line],
                                0),
              0u)
        << "try " << line + 1 << ": " << lines[line];
}

INSTANTIATE_TEST_SUITE_P(Certificates, TlsTest, ::testing::ValuesIn(kCertificateCases),
                         [](const ::testing::TestParamInfo<CertificateCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumenpane::test
