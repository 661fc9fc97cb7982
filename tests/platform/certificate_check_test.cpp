// Our own look at a server's certificate says what the engine says of it.
#include "platform/web/certificate_check.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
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
  std::optional<unsigned> found;
  check.Start(address, [&](unsigned flags) { found = flags; });
  WaitUntil(
      [&] {
        g_main_context_iteration(nullptr, FALSE);
        return found.has_value();
      },
      kStartDeadline, milliseconds(1));
  return found;
}

class CertificateCheckTest : public ::testing::TestWithParam<CertificateCase> {};

TEST_P(CertificateCheckTest, NamesWhatIsWrongWithTheCertificate) {
  TempDir folder;
  TlsServer server(folder.path());
  ASSERT_EQ(server.Make(GetParam()), "");
  const int port = server.Serve();
  ASSERT_NE(port, 0) << server.Stderr();
  CertificateCheck check;
  const std::optional<unsigned> flags =
      Look(check, "https://127.0.0.1:" + std::to_string(port) + "/?token=x");
  ASSERT_TRUE(flags.has_value()) << "no answer";
  EXPECT_EQ(DescribeCertificateErrors(*flags), GetParam().reason);
}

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
    EXPECT_EQ(Look(check, address), 0u) << address;
  }
}

TEST(CertificateCheck, AnEndedCheckNeverAnswers) {
  TempDir folder;
  TlsServer server(folder.path());
  ASSERT_EQ(server.Make(kCertificateCases.front()), "");
  const int port = server.Serve();
  ASSERT_NE(port, 0) << server.Stderr();
  const std::string address = "https://127.0.0.1:" + std::to_string(port) + "/";
  CertificateCheck ended;
  bool answered = false;
  ended.Start(address, [&](unsigned) { answered = true; });
  ended.End();
  // The same server's answer to a later check comes after the ended one's would have.
  CertificateCheck later;
  EXPECT_NE(Look(later, address), 0u);
  for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace lumenpane::test
