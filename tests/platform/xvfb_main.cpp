// Runs the platform tests on an X server of their own, started here and
// stopped when they end, with the toolkit initialised once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "platform/components/application.h"
#include "platform/web/web_context.h"
#include "xvfb_server.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<lumenpane::test::XvfbServer> server;
  if (!testing::GTEST_FLAG(list_tests)) {
    try {
      server = std::make_unique<lumenpane::test::XvfbServer>(1280, 1024);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "cannot start Xvfb: %s\n", error.what());
      return 1;
    }
    setenv("DISPLAY", server->display_name().c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);
    Application.Initialize(StartSandboxCheck);
  }
  int result = RUN_ALL_TESTS();
  Application.Finalize();
  return result;
}
