/*
 * Shows real forms on the X server and checks the outcome from the server's side: window
 * properties, hints and a pixel read back from the window. Each test shows its form and then runs
 * WaitUntilMapped, since the helpers that read from X need a window that exists. The show requests
 * are compared with the window's state and hints, closing is checked for leaving the application
 * running, and a panel is shown and hidden repeatedly to see that its frame is really drawn.
 */
#include "platform/components/forms.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/components/application.h"

// Xlib last: it defines macros such as None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace {

// The form must be realized first, because GTK has no window for the widget before that. The same
// holds for XWindowOf.
Display* XDisplayOf(TForm& form) {
  return GDK_WINDOW_XDISPLAY(gtk_widget_get_window(form.Widget()));
}
Window XWindowOf(TForm& form) {
  return GDK_WINDOW_XID(gtk_widget_get_window(form.Widget()));
}

// Handles events until the form's window exists on the server.
void WaitUntilMapped(TForm& form) {
  // Gives up after 2000 passes, at least two seconds of sleeping, and reports nothing, so the
  // caller's own checks must notice a window that never came.
  for (int i = 0; i < 2000 && !gtk_widget_get_mapped(form.Widget()); ++i) {
    Application.ProcessMessages();
    g_usleep(1000);
  }
  // Waits until the server has worked through the requests sent so far, so that what is read next
  // reflects them.
  gdk_display_sync(gdk_display_get_default());
}

// Reads up to 64 atoms and turns them into names. A window without the property gives an empty
// list.
std::vector<std::string> NetWmState(TForm& form) {
  Display* display = XDisplayOf(form);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> names;
  if (XGetWindowProperty(display, XWindowOf(form), XInternAtom(display, "_NET_WM_STATE", False), 0,
                         64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    for (unsigned long i = 0; i < count; ++i) {
      // Xlib hands over 32-bit property items as an array of longs, whatever the size of a long,
      // so they can be read as Atoms.
      char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
      names.emplace_back(name);
      XFree(name);
    }
    XFree(data);
  }
  return names;
}

int InitialState(TForm& form) {
  XWMHints* hints = XGetWMHints(XDisplayOf(form), XWindowOf(form));
  // The state field means something only when StateHint is set; without hints or without that flag
  // the window counts as normal.
  int state = hints != nullptr && (hints->flags & StateHint) ? hints->initial_state : NormalState;
  if (hints != nullptr) XFree(hints);
  return state;
}

bool Has(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(FormShow, FollowsTheShowRequest) {
  const struct {
    int request;
    bool maximized;
    int initial_state;
  } rows[] = {
      {SW_SHOWDEFAULT, false, NormalState},
      {SW_SHOWMAXIMIZED, true, NormalState},
      {SW_SHOWMINNOACTIVE, false, IconicState},
      {1, false, NormalState},  // any other request: normal
  };
  for (const auto& row : rows) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    form.Show(row.request);
    WaitUntilMapped(form);
    // Stops here if there is no window, since the helpers below would otherwise work on a null
    // one.
    ASSERT_TRUE(gtk_widget_get_realized(form.Widget())) << row.request;
    std::vector<std::string> state = NetWmState(form);
    EXPECT_EQ(Has(state, "_NET_WM_STATE_MAXIMIZED_VERT"), row.maximized) << row.request;
    EXPECT_EQ(Has(state, "_NET_WM_STATE_MAXIMIZED_HORZ"), row.maximized) << row.request;
    EXPECT_EQ(InitialState(form), row.initial_state) << row.request;
  }
}

TEST(FormClose, HidesAWindowThatIsNotTheMainWindow) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  form.Show();
  WaitUntilMapped(form);
  form.Close();
  Application.ProcessMessages();
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(gtk_widget_get_mapped(form.Widget()));
  EXPECT_FALSE(Application.Terminated());
}

// What is shown is on the screen once the wait for its frame returns, before
// the handler goes on (and perhaps blocks); the frame, not the wait's limit,
// ends the wait.
TEST(ProcessMessages, PaintsWhatWasShownBeforeReturning) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(100, 100, 50, 40);
  // Red is in the lowest byte here and in the highest of the three in the X pixel, so 0x336699 is
  // read back as 0x996633.
  panel->Color = 0x00336699;
  panel->BevelWidth = 0;
  panel->SetVisible(false);
  form.Show();
  WaitUntilMapped(form);
  // Lets the painting that follows the first show settle, so that a frame seen below belongs to
  // the panel.
  for (int i = 0; i < 100; ++i) Application.ProcessMessages();

  for (int round = 0; round < 5; ++round) {
    panel->SetVisible(true);
    // The frame that draws it ends the wait, long before the wait's limit.
    EXPECT_EQ(form.FlushPaint(10'000), TForm::PaintWait::kPainted) << "round " << round;
    XImage* image =
        XGetImage(XDisplayOf(form), XWindowOf(form), 125, 120, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    EXPECT_EQ(pixel & 0xFFFFFF, 0x996633u) << "round " << round;  // red 0x99, green 0x66, blue 0x33
    // Hidden again, so the next round has to draw the panel anew and cannot pass on the pixel left
    // by this one.
    panel->SetVisible(false);
    Application.ProcessMessages();
  }
}

}  // namespace
