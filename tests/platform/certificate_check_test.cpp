// Our own look at a server's certificate says what the engine says of it.
#include "platform/web/certificate_check.h"

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "http_server.h"
#include "platform/web/certificate_errors.h"
#include "temp_dir.h"
#include "tls_server.h"
#include "wait.h"

namespace lumenpane::test {
namespace {

// What `check` found of `address`, once it has answered.
std::optional<unsigned> Look(CertificateCheck& check, const std::string& address) {
  // Stays empty until the callback runs, so an answer of zero flags can be told from no answer at
  // all.
  std::optional<unsigned> found;
  check.Start(address, [&](unsigned flags) { found = flags; });
  WaitUntil(
      [&] {
        // A pass that does not block hands control back to the wait, so the deadline holds even
        // when no event comes.
        g_main_context_iteration(nullptr, FALSE);
        return found.has_value();
      },
      kStartDeadline, milliseconds(1));
  return found;
}

class CertificateCheckTest : public ::testing::TestWithParam<CertificateCase> {};

TEST_P(CertificateCheckTest, NamesWhatIsWrongWithTheCertificate) {
  TempDir folder;
  // The folder is declared first and so is destroyed after the server that was given its path.
  TlsServer server(folder.path());
  ASSERT_EQ(server.Make(GetParam()), "");
  const int port = server.Serve();
  ASSERT_NE(port, 0) << server.Stderr();
  CertificateCheck check;
  // The port is chosen at run time, and the address carries a path and a query, as a page's
  // address would.
  const std::optional<unsigned> flags =
      Look(check, "https://127.0.0.1:" + std::to_string(port) + "/?token=x");
  ASSERT_TRUE(flags.has_value()) << "no answer";
  EXPECT_EQ(DescribeCertificateErrors(*flags), GetParam().reason);
}

// Each case's name becomes part of a test name, so it must be unique and hold only characters that
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Certificates, CertificateCheckTest, ::testing::ValuesIn(kCertificateCases),
                         [](const ::testing::TestParamInfo<CertificateCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(CertificateCheck, FindsNothingWhereThereIsNoCertificate) {
  HttpServer plain;
  const std::string http = "http://127.0.0.1:" + std::to_string(plain.port()) + "/";
  const std::string refused = "https://127.0.0.1:1/";
  for (const std::string& address : {http, refused, std::string("about:blank")}) {
    CertificateCheck check;
    // An empty optional is not equal to 0u, so a check that never answers fails here as well.
    EXPECT_EQ(Look(check, address), 0u) << address;
  }
}

// A listening socket on 127.0.0.1 that takes one connection and says nothing.
class SilentServer {
 public:
  SilentServer() : listener_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still 0, so bind lets the system pick a free one. Only
    // getsockname, coming last, tells which it was.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no listening socket");
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() {
    if (peer_ >= 0) close(peer_);
    close(listener_);
  }
  int port() const { return port_; }
  // Whether the one connection has come.
  bool Connected() {
    pollfd waiting{listener_, POLLIN, 0};
    // The zero timeout keeps accept from blocking the thread that also runs the main loop. Once a
    // peer is held, later calls leave the listener alone.
    if (peer_ < 0 && poll(&waiting, 1, 0) == 1) peer_ = accept(listener_, nullptr, nullptr);
    return peer_ >= 0;
  }
  // Whether the connection came and was then closed by the other side; what
  // it sent is read and dropped.
  bool PeerWent() {
    if (!Connected()) return false;
    char dropped[4096];
    pollfd reading{peer_, POLLIN, 0};
    // Data that arrived gives a positive count and the answer false, and a later call looks again.
    // Zero means an orderly close, and a negative count, such as after a reset, is taken as gone
    // too.
    return poll(&reading, 1, 0) == 1 && recv(peer_, dropped, sizeof dropped, 0) <= 0;
  }

 private:
  int listener_;
  int peer_ = -1;
  int port_ = 0;
};

TEST(CertificateCheck, AnEndedCheckNeverAnswers) {
  SilentServer server;
  const std::string address = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  // Both flags live outside the inner block, so a callback that came after the check's destruction
  // would still write to a living variable.
  bool answered = false;
  bool gone = false;
  {
    CertificateCheck ended;
    ended.Start(address, [&](unsigned) { answered = true; });
    // Ending waits for the connection: the server never answers the handshake, so the check is
    // certain to be ended in the middle of its work.
    ASSERT_TRUE(WaitUntil(
        [&] {
          g_main_context_iteration(nullptr, FALSE);
          return server.Connected();
        },
        kStartDeadline, milliseconds(1)));
    ended.End();
    // The connection is closed once the check's work is over.
    gone = WaitUntil(
        [&] {
          g_main_context_iteration(nullptr, FALSE);
          return server.PeerWent();
        },
        kStartDeadline, milliseconds(1));
  }
  EXPECT_TRUE(gone) << "the ended check's connection stayed open";
  // These passes run after the check is destroyed and give an answer still queued on the main
  // context its chance to show up.
  for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace lumenpane::test
