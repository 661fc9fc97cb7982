#include "platform/web/waiting_screen.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace {

constexpr const char* kCss =
    "#lumenpane-waiting { background-color: #15181c; }\n"
    "#lumenpane-waiting label { color: #c9ced6; }\n"
    "#lumenpane-waiting label.next { color: #8a929e; }\n";

// Sizes as shares of the screen's width, with a floor for small screens.
constexpr double kAddressSize = 0.04;
constexpr double kTextSize = 0.022;
constexpr double kMargin = 0.08;
constexpr int kSmallestTextPx = 9;
constexpr double kMostOfTheHeight = 0.9;

GtkWidget* NewLabel(GtkWidget* box, const char* style_class) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // An address has no spaces: it is broken anywhere when it must be.
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  if (style_class != nullptr)
    gtk_style_context_add_class(gtk_widget_get_style_context(label), style_class);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  gtk_widget_show(label);
  return label;
}

void SetTextSize(GtkWidget* label, int pixels) {
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_size_new_absolute(pixels * PANGO_SCALE));
  // No hyphen where an address is broken: it would read as part of it.
  pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
  gtk_label_set_attributes(GTK_LABEL(label), attributes);
  pango_attr_list_unref(attributes);
}

void ApplyCss(GtkWidget* widget, GtkCssProvider* css) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

WaitingScreen::WaitingScreen(GtkWidget* overlay) : overlay_(overlay) {}

void WaitingScreen::Build() {
  screen_ = gtk_event_box_new();
  gtk_widget_set_name(screen_, "lumenpane-waiting");
  gtk_widget_set_no_show_all(screen_, TRUE);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_container_add(GTK_CONTAINER(screen_), box);
  gtk_widget_show(box);
  address_ = NewLabel(box, nullptr);
  reason_ = NewLabel(box, nullptr);
  next_try_ = NewLabel(box, "next");
  g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kCss, -1, nullptr);
  for (GtkWidget* widget : {screen_, address_, reason_, next_try_}) ApplyCss(widget, css);
  // A new width is fitted after the allocation, not inside it.
  resized_ = SignalConnection(
      screen_, Connect<void(GtkWidget*, GdkRectangle*)>(
                   screen_, "size-allocate", [this](GtkWidget*, GdkRectangle* allocation) {
                     if (allocation->width == fitted_width_ || refit_source_.Active()) return;
                     refit_source_ = SourceId(AddIdle(G_PRIORITY_HIGH_IDLE, [this] {
                       refit_source_.Forget();
                       FitToWindow();
                       return G_SOURCE_REMOVE;
                     }));
                   }));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), screen_);
}

WaitingScreen::~WaitingScreen() {
  resized_.Disconnect();
  refit_source_.Remove();
}

void WaitingScreen::Show(const WaitingScreenText& text) {
  if (screen_ == nullptr) Build();
  gtk_label_set_text(GTK_LABEL(address_), text.address.c_str());
  gtk_label_set_text(GTK_LABEL(reason_), text.reason.c_str());
  gtk_label_set_text(GTK_LABEL(next_try_), text.next_try.c_str());
  FitToWindow();
  gtk_widget_show(screen_);
}

void WaitingScreen::Hide() {
  if (screen_ != nullptr) gtk_widget_hide(screen_);
}

void WaitingScreen::FitToWindow() {
  // The window's size: the screen's own may be stretched by its text.
  GtkWidget* window = gtk_widget_get_toplevel(screen_);
  FitTo(gtk_widget_get_allocated_width(window), gtk_widget_get_allocated_height(window));
}

void WaitingScreen::FitTo(int width, int height) {
  // Before the window has its size: the display's, which it will cover.
  if (width <= 1 || height <= 1) {
    GdkRectangle area{0, 0, 640, 480};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &area);
    width = area.width;
    height = area.height;
  }
  fitted_width_ = width;
  const int margin = static_cast<int>(width * kMargin);
  const int text_width = std::max(1, width - 2 * margin);
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(screen_));
  gtk_widget_set_margin_start(box, margin);
  gtk_widget_set_margin_end(box, margin);
  // The overlay asks no label how tall it is at its width, only how small it
  // can be: each is given the width it wraps at.
  for (GtkWidget* label : {address_, reason_, next_try_})
    gtk_widget_set_size_request(label, text_width, -1);
  // Smaller text until it all fits the screen's height (a long address).
  for (double scale = 1.0;; scale *= 0.85) {
    const int text_px = std::max(kSmallestTextPx, static_cast<int>(width * kTextSize * scale));
    const int address_px = std::max(text_px, static_cast<int>(width * kAddressSize * scale));
    SetTextSize(address_, address_px);
    SetTextSize(reason_, text_px);
    SetTextSize(next_try_, text_px);
    gtk_widget_set_margin_bottom(address_, address_px);
    gtk_widget_set_margin_bottom(reason_, text_px / 2);
    int needed = address_px + text_px / 2;
    for (GtkWidget* label : {address_, reason_, next_try_}) {
      int label_height = 0;
      gtk_widget_get_preferred_height_for_width(label, text_width, nullptr, &label_height);
      needed += label_height;
    }
    if (needed <= height * kMostOfTheHeight || text_px == kSmallestTextPx) return;
  }
}
