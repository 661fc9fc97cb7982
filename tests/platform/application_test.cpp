#include "platform/application.h"

#include <gtest/gtest.h>

#include "platform/timer.h"

namespace {

class QuitRequest : public testing::Test {
 protected:
  void TearDown() override { Application.Finalize(); }
};

TEST_F(QuitRequest, TakesEffectWhenTakenFromTheQueue) {
  Application.Terminate();
  EXPECT_FALSE(Application.Terminated());
  Application.ProcessMessages();
  EXPECT_TRUE(Application.Terminated());
}

TEST_F(QuitRequest, RunWithoutMainWindowReturnsAtOnce) {
  Application.Run();
  EXPECT_FALSE(Application.Terminated());
}

// A quit request taken inside a handler's own event handling only marks the
// application: the handler runs to its end, then the loop stops.
TEST_F(QuitRequest, LoopEndsAfterTheRunningHandlerReturns) {
  TForm* form = nullptr;
  Application.CreateForm(form);
  ASSERT_EQ(Application.MainForm(), form);
  TTimer timer(nullptr);
  timer.SetInterval(10);
  int ticks = 0;
  bool handler_finished = false;
  timer.SetOnTimer([&](TObject*) {
    if (++ticks > 1) return;
    form->Close();
    Application.ProcessMessages();
    EXPECT_TRUE(Application.Terminated());
    Application.ProcessMessages();
    handler_finished = true;
  });
  Application.Run();
  EXPECT_TRUE(handler_finished);
  EXPECT_TRUE(Application.Terminated());
}

}  // namespace
