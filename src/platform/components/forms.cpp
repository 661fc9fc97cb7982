#include "platform/components/forms.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "core/scaling.h"
#include "platform/components/application.h"
#include "platform/components/fonts.h"
#include "platform/components/keyboard.h"
#include "platform/display/display_backend.h"
#include "platform/display/keyboard_focus.h"
#include "platform/display/screen.h"
#include "platform/display/x11_drawing.h"
#include "system/callback.h"

namespace {

gboolean OnKeyEvent(GtkWidget*, GdkEventKey* event) {
  RecordKeyEvent(event->keyval, event->hardware_keycode, event->type == GDK_KEY_PRESS, event->time);
  return FALSE;  // the key goes on to the page
}

gboolean OnFocusOut(GtkWidget*, GdkEventFocus*) {
  ReleaseAllKeys();
  return FALSE;
}

gboolean PlaceChild(TForm* form, GtkWidget* widget, GdkRectangle* allocation) {
  for (TControl* child : form->Controls()) {
    if (child->Widget() != widget) continue;
    *allocation = {child->Left(), child->Top(), std::max(child->Width(), 1),
                   std::max(child->Height(), 1)};
    return TRUE;
  }
  return FALSE;
}

}  // namespace

TForm::TForm(TComponent* owner)
    : TWinControl(owner, gtk_window_new(GTK_WINDOW_TOPLEVEL), false), overlay_(gtk_overlay_new()) {
  // A window is made hidden, and shown by Show.
  GtkWindow* window = GTK_WINDOW(Widget());
  gtk_window_set_decorated(window, FALSE);
  NameForCompositor(window);
  gtk_container_add(GTK_CONTAINER(window), overlay_);
  gtk_widget_show(overlay_);

  gtk_widget_add_events(Widget(),
                        GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  using KeySignal = gboolean(GtkWidget*, GdkEventKey*);
  Connect<KeySignal>(window, "key-press-event", OnKeyEvent);
  Connect<KeySignal>(window, "key-release-event", OnKeyEvent);
  Connect<gboolean(GtkWidget*, GdkEventFocus*)>(window, "focus-out-event", OnFocusOut);
  Connect<gboolean(GtkWidget*, GdkEvent*)>(window, "map-event", [](GtkWidget* shown, GdkEvent*) {
    if (gtk_window_get_focus_on_map(GTK_WINDOW(shown))) {
      TakeKeyboardWithoutWindowManager(GTK_WINDOW(shown));
    }
    return FALSE;
  });
  // Closing is the quit path's affair, never the toolkit's.
  Connect<gboolean(GtkWidget*, GdkEvent*)>(
      window, "delete-event",
      [this](GtkWidget*, GdkEvent*) {
        Close();
        return TRUE;
      },
      TRUE);
  Connect<gboolean(GtkOverlay*, GtkWidget*, GdkRectangle*)>(
      overlay_, "get-child-position",
      [this](GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation) {
        return PlaceChild(this, widget, allocation);
      });
  Connect<void(GtkWidget*)>(window, "realize", [this](GtkWidget* widget) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    paint_watch_ = std::make_unique<SignalConnection>(
        clock, Connect<void(GdkFrameClock*)>(clock, "after-paint",
                                             [this](GdkFrameClock*) { paint_expected_ = false; }));
  });
  // Run before the window's own drawing, which fills it with its colour: the
  // fill is left out where the page will paint over all of it.
  Connect<gboolean(GtkWidget*, cairo_t*)>(
      window, "draw", [this](GtkWidget* widget, cairo_t* cr) -> gboolean {
        if (!OnlyOpaqueClientShows()) return FALSE;
        gtk_container_propagate_draw(GTK_CONTAINER(widget), overlay_, cr);
        return TRUE;
      });
  AskForFrameSyncSparingly(window);
  ApplyColor();
  pointer_ = std::make_unique<IdlePointer>(Widget());
  Application.windows_.push_back(this);
}

TForm::~TForm() {
  std::erase(Application.windows_, this);
  paint_watch_.reset();
  pointer_.reset();
  // The controls go first, while the window that holds them still exists.
  DestroyComponents();
}

void TForm::SetCaption(const std::string& caption) {
  gtk_window_set_title(GTK_WINDOW(Widget()), caption.c_str());
}

void TForm::AfterConstruction() {
  if (OnCreate) Guarded([this] { OnCreate(this); });
}

void TForm::Show(int show_request) {
  GtkWindow* window = GTK_WINDOW(Widget());
  switch (show_request) {
    case SW_SHOWMAXIMIZED:
      gtk_window_maximize(window);
      break;
    case SW_SHOWMINNOACTIVE:
      gtk_window_set_focus_on_map(window, FALSE);
      gtk_window_iconify(window);
      break;
    default:
      break;
  }
  SetVisible(true);
}

void TForm::Close() {
  if (Application.MainForm() == this) {
    Application.Terminate();
  } else {
    SetVisible(false);
  }
}

void TForm::ScaleToScreen() {
  int density = Screen.PixelsPerInch();
  if (density != kDesignPixelsPerInch) Font.Height = FontHeightForDensity(Font.Height, density);
  int text_height = MeasureTextHeight(Font);
  if (text_height == kDesignTextHeight) return;
  // The window's stored place is left to the system; only its size scales.
  SetBounds(Left(), Top(), ScaleLength(Width(), text_height), ScaleLength(Height(), text_height));
  for (TControl* child : Controls()) child->ScaleDesign(density, text_height);
}

void TForm::ExpectPaint() {
  if (gtk_widget_get_mapped(Widget())) paint_expected_ = true;
}

TForm::PaintWait TForm::FlushPaint(int timeout_ms) {
  if (!paint_expected_) return PaintWait::kNone;
  if (!gtk_widget_get_mapped(Widget())) {
    paint_expected_ = false;
    return PaintWait::kNone;
  }
  // Ask for a frame now, so the wait is for at most the clock's next frame.
  // Handlers that run meanwhile may wait here too (nested); the frame ends
  // every wait at once.
  gdk_frame_clock_request_phase(gtk_widget_get_frame_clock(Widget()), GDK_FRAME_CLOCK_PHASE_PAINT);
  bool timed_out = false;
  guint timeout = AddTimeout(static_cast<guint>(timeout_ms), [&timed_out] {
    timed_out = true;
    return G_SOURCE_REMOVE;
  });
  while (paint_expected_ && !timed_out) g_main_context_iteration(nullptr, TRUE);
  if (!timed_out) g_source_remove(timeout);
  paint_expected_ = false;
  gdk_display_flush(gtk_widget_get_display(Widget()));
  return timed_out ? PaintWait::kTimedOut : PaintWait::kPainted;
}

bool TForm::OnlyOpaqueClientShows() const {
  // Only while nothing else shows: a control above the page may leave parts
  // of itself unpainted, where the window's colour is to show through.
  if (!CanSkipWindowFill(Widget())) return false;
  bool filled = false;
  for (TControl* child : Controls()) {
    if (!child->Visible()) continue;
    if (child->Align != TAlign::Client || !child->PaintsAllOfItself()) return false;
    filled = true;
  }
  return filled;
}

void TForm::BoundsChanged() {
  PlaceTopLevel(GTK_WINDOW(Widget()), Left(), Top(), Width(), Height());
}

void TForm::InsertWidget(TControl* child) {
  if (child->Align == TAlign::Client) {
    gtk_container_add(GTK_CONTAINER(overlay_), child->Widget());
  } else {
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), child->Widget());
  }
}

void TForm::PlaceWidget(TControl* child) {
  if (child->Align != TAlign::Client) gtk_widget_queue_resize(overlay_);
}

void TForm::ApplyColor() {
  g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
  char rule[64];
  g_snprintf(rule, sizeof rule, "window { background-color: #%02x%02x%02x; }", RedOf(Color),
             GreenOf(Color), BlueOf(Color));
  gtk_css_provider_load_from_data(css, rule, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(Widget()), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}
