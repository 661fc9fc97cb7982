// The program's window in the test process: its handlers driven directly,
// with the key state set as key events would set it.
#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <gtest/gtest.h>

#include "Unit1.h"
#include "platform/components/keyboard.h"

namespace {

constexpr unsigned kF1Code = 245;  // a hardware key no other test presses

// F1 held down while the help box shows: the key watch keeps ticking inside
// ShowHelp's event handling and sees F1 down each time, but the box already
// shows, so it is shown once, for one stretch, and goes when ShowHelp ends.
// Shown again from inside itself, the innermost call would hide the box
// while the outer ones still run.
TEST(ShowHelp, IsNotShownAgainFromInsideItself) {
  TForm1 form(nullptr);  // its design only: no start page is read or loaded
  struct Watch {
    TForm1* form;
    bool showing = true;  // ShowHelp has not returned
    int looks = 0;
    int hidden_while_showing = 0;
  } watch{&form};
  ReleaseAllKeys();
  RecordKeyEvent(GDK_KEY_F1, kF1Code, true, 1000);
  // F1 comes up after three of the box's eight passes.
  guint release = g_timeout_add(
      700,
      [](gpointer) -> gboolean {
        RecordKeyEvent(GDK_KEY_F1, kF1Code, false, 1700);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  guint look = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        ++watch->looks;
        if (watch->showing && !watch->form->HelpPanel->Visible()) ++watch->hidden_while_showing;
        return G_SOURCE_CONTINUE;
      },
      &watch);

  form.ShowHelp();
  watch.showing = false;
  g_source_remove(look);
  if (g_main_context_find_source_by_id(nullptr, release) != nullptr) g_source_remove(release);

  EXPECT_GT(watch.looks, 4);
  EXPECT_EQ(watch.hidden_while_showing, 0);
  EXPECT_FALSE(form.HelpPanel->Visible());
  ReleaseAllKeys();
}

}  // namespace
