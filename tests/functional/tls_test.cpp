// A server whose TLS certificate is refused: the line of every try names
// what is wrong with it (the waiting page, which shows, says the same), and
// the address's token is hidden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_test.h"
#include "tls_server.h"

namespace lumenpane::test {
namespace {

// The background of the page the program shows while it waits.
constexpr Rgb kWaitingColour{21, 24, 28};

class TlsTest : public ProgramTest, public ::testing::WithParamInterface<CertificateCase> {
 protected:
  TlsServer server_{tmp_dir()};
};

TEST_P(TlsTest, SaysWhatIsWrongWithTheCertificateAndShowsTheWaitingPage) {
  ASSERT_EQ(server_.Make(GetParam()), "");
  const int port = server_.Serve();
  ASSERT_NE(port, 0) << "openssl s_server did not listen: " << server_.Stderr();
  StartDisplay(800, 600);
  const std::string address = "https://127.0.0.1:" + std::to_string(port) + "/";
  WriteFile(url_file(), address + "?token=abc123secret\r\n");
  LaunchOptions options;
  options.arguments = {"x"};
  options.environment["LUMENPANE_TEST_RECOVERY_TIME_SCALE"] = "0.1";
  Launch(std::move(options));

  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  EXPECT_TRUE(WaitForColour({{0, 0}, {799, 599}}, kWaitingColour)) << "not the waiting page";
  // Every try names the certificate's problem, also where the engine gave a
  // try up without a word.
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
