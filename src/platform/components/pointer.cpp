#include "platform/components/pointer.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "system/callback.h"

namespace {

// The window and every window of the toolkit's below it, where the page's
// engine sets its own pointer.
void CollectWindows(GdkWindow* window, std::vector<GdkWindow*>& windows) {
  windows.push_back(window);
  for (GList* child = gdk_window_peek_children(window); child != nullptr; child = child->next)
    CollectWindows(static_cast<GdkWindow*>(child->data), windows);
}

}  // namespace

class IdlePointer::Watch {
 public:
  explicit Watch(GtkWidget* window);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  void Realized();
  void Moved();
  void Hide();
  void Show();
  // A window's own pointer changed while hidden (the page set one): it is
  // kept for Show, and the window's pointer hidden again.
  void CursorChanged(GdkWindow* window);
  // Arms the timer that ends kHideAfterMs after the last movement.
  void ArmTimer(int delay_ms);

  GtkWidget* window_;
  std::unique_ptr<SignalConnection> realize_watch_;
  GtkEventController* motion_ = nullptr;
  GdkCursor* blank_ = nullptr;
  bool hidden_ = false;
  gint64 last_move_us_ = 0;
  SourceId timer_;
  // While hidden: each window (held), its own pointer to give back (held;
  // nullptr: its parent's), and the watch on its changes.
  struct Kept {
    GdkWindow* window = nullptr;
    GdkCursor* cursor = nullptr;
    std::unique_ptr<SignalConnection> watch;
  };
  std::vector<Kept> kept_;
};

IdlePointer::Watch::Watch(GtkWidget* window) : window_(window) {
  // Movement over any part of the window, seen before the part it is for
  // (the page) takes it, and passed on.
  motion_ = gtk_event_controller_motion_new(window_);
  gtk_event_controller_set_propagation_phase(motion_, GTK_PHASE_CAPTURE);
  Connect<void(GtkEventControllerMotion*, double, double)>(
      motion_, "motion", [this](GtkEventControllerMotion*, double, double) { Moved(); });
  Connect<void(GtkEventControllerMotion*, double, double)>(
      motion_, "enter", [this](GtkEventControllerMotion*, double, double) { Moved(); });
  if (gtk_widget_get_realized(window_)) {
    Realized();
  } else {
    realize_watch_ = std::make_unique<SignalConnection>(
        window_, Connect<void(GtkWidget*)>(window_, "realize", [this](GtkWidget*) { Realized(); }));
  }
}

IdlePointer::Watch::~Watch() {
  timer_.Remove();
  if (hidden_) Show();
  if (blank_ != nullptr) g_object_unref(blank_);
  g_object_unref(motion_);
}

void IdlePointer::Watch::Realized() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  // The theme's arrow, where the X server would show its own cross; the
  // page's engine sets other pointers on its own window as the page asks.
  GdkCursor* arrow = gdk_cursor_new_from_name(display, "default");
  // Without a cursor theme, the arrow of the X server's cursor font.
  if (arrow == nullptr) arrow = gdk_cursor_new_for_display(display, GDK_LEFT_PTR);
  gdk_window_set_cursor(gtk_widget_get_window(window_), arrow);
  if (arrow != nullptr) g_object_unref(arrow);
  blank_ = gdk_cursor_new_for_display(display, GDK_BLANK_CURSOR);
  // A pointer that never moves hides too.
  Moved();
}

void IdlePointer::Watch::Moved() {
  last_move_us_ = g_get_monotonic_time();
  if (hidden_) Show();
  if (!timer_.Active()) ArmTimer(kHideAfterMs);
}

void IdlePointer::Watch::ArmTimer(int delay_ms) {
  timer_ = SourceId(AddTimeout(static_cast<guint>(delay_ms), [this] {
    timer_.Forget();
    const long long still_ms = (g_get_monotonic_time() - last_move_us_) / 1000;
    if (still_ms >= kHideAfterMs) {
      Hide();
    } else {
      ArmTimer(static_cast<int>(kHideAfterMs - still_ms));
    }
    return G_SOURCE_REMOVE;
  }));
}

void IdlePointer::Watch::Hide() {
  GdkWindow* top = gtk_widget_get_window(window_);
  if (hidden_ || top == nullptr || blank_ == nullptr) return;
  hidden_ = true;
  std::vector<GdkWindow*> windows;
  CollectWindows(top, windows);
  for (GdkWindow* window : windows) {
    GdkCursor* own = gdk_window_get_cursor(window);
    Kept kept{GDK_WINDOW(g_object_ref(window)),
              own != nullptr ? GDK_CURSOR(g_object_ref(own)) : nullptr, nullptr};
    gdk_window_set_cursor(window, blank_);
    kept.watch = std::make_unique<SignalConnection>(
        window, Connect<void(GdkWindow*, GParamSpec*)>(
                    window, "notify::cursor",
                    [this](GdkWindow* changed, GParamSpec*) { CursorChanged(changed); }));
    kept_.push_back(std::move(kept));
  }
}

void IdlePointer::Watch::CursorChanged(GdkWindow* window) {
  GdkCursor* now = gdk_window_get_cursor(window);
  if (!hidden_ || now == blank_) return;
  for (Kept& kept : kept_) {
    if (kept.window != window) continue;
    if (kept.cursor != nullptr) g_object_unref(kept.cursor);
    kept.cursor = now != nullptr ? GDK_CURSOR(g_object_ref(now)) : nullptr;
  }
  gdk_window_set_cursor(window, blank_);
}

void IdlePointer::Watch::Show() {
  hidden_ = false;
  for (Kept& kept : kept_) {
    kept.watch.reset();
    if (!gdk_window_is_destroyed(kept.window)) gdk_window_set_cursor(kept.window, kept.cursor);
    if (kept.cursor != nullptr) g_object_unref(kept.cursor);
    g_object_unref(kept.window);
  }
  kept_.clear();
}

IdlePointer::IdlePointer(GtkWidget* window) : watch_(std::make_unique<Watch>(window)) {}

IdlePointer::~IdlePointer() = default;
