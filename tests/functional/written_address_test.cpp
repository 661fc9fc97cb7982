// The start address as the program's lines write it: a user and password in
// it are left out (the address is loaded without them), the query's values
// hidden, the rest kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_server.h"
#include "program_test.h"

namespace lumenpane::test {
namespace {

class WrittenAddressTest : public ProgramTest {};

TEST_F(WrittenAddressTest, AFailingStartAddressIsWrittenWithoutItsSecrets) {
  HttpServer http;
  http.Serve("/wall", HttpResponse::WithStatus(503, "busy"));
  StartDisplay(1280, 720);
  const std::string host_part = "127.0.0.1:" + std::to_string(http.port());
  WriteFile(url_file(), "http://kiosk:pw4321@" + host_part + "/wall?token=abc123&view=2\r\n");
  Launch({"x"});
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  ASSERT_TRUE(WaitUntil([&] { return !ProgramMessages().empty(); }, kStartDeadline))
      << program().Stderr();

  const std::string shown = "http://" + host_part + "/wall?token=\u2026&view=\u2026";
  const std::string line = ProgramMessages().front();
  EXPECT_NE(line.find(shown), std::string::npos) << line;
  for (const char* secret : {"kiosk", "pw4321", "abc123", "\u2026@"})
    EXPECT_EQ(program().Stderr().find(secret), std::string::npos) << secret << " written:\n"
                                                                  << program().Stderr();
}

}  // namespace
}  // namespace lumenpane::test
