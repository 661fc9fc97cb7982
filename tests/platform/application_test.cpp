#include "platform/components/application.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/components/timer.h"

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

// A quit asked for before the loop (by a close signal while the start-up's
// error box was up): the loop takes it and ends, and the window never shows.
TEST_F(QuitRequest, PostedBeforeRunEndsTheLoopWithoutShowingTheWindow) {
  TForm* form = nullptr;
  Application.CreateForm(form);
  Application.Terminate();
  Application.Run();
  EXPECT_TRUE(Application.Terminated());
  EXPECT_FALSE(gtk_widget_get_mapped(form->Widget()));
  EXPECT_FALSE(gtk_widget_get_visible(form->Widget()));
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
