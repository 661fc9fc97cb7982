#include "platform/components/message_box.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <iterator>

#include "platform/components/application.h"
#include "platform/display/saver_window.h"
#include "platform/display/screen.h"
#include "system/callback.h"

namespace {

// The icon that GTK's own message dialogs showed for errors before GTK 3.12.
constexpr const char* kErrorIconName = "dialog-error";
// The colour an error's symbolic icon is drawn in where a theme has no
// coloured one: the red of the coloured icon.
constexpr GdkRGBA kErrorRed = {0.8, 0.0, 0.0, 1.0};

// A coloured icon drawn at the size asked for: a theme's own, not GTK's
// built-in 16-pixel one that the lookup falls back to.
bool IsColouredAtSize(GtkIconInfo* info, int size) {
  if (gtk_icon_info_is_symbolic(info)) return false;
  const char* file = gtk_icon_info_get_filename(info);
  return gtk_icon_info_get_base_size(info) >= size ||
         (file != nullptr && g_str_has_suffix(file, ".svg"));
}

cairo_surface_t* LoadSymbolicInRed(GtkIconTheme* theme, int size, int scale) {
  GtkIconInfo* info = gtk_icon_theme_lookup_icon_for_scale(theme, kErrorIconName, size, scale,
                                                           GTK_ICON_LOOKUP_FORCE_SYMBOLIC);
  if (info == nullptr) return nullptr;
  GdkPixbuf* red =
      gtk_icon_info_load_symbolic(info, &kErrorRed, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_object_unref(info);
  if (red == nullptr) return nullptr;
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(red, scale, nullptr);
  g_object_unref(red);
  return surface;
}

// The theme's coloured error icon, else its symbolic one drawn in red, else
// any coloured one scaled up: GTK prefers a theme's symbolic icon to a
// coloured one from the theme it inherits (Adwaita 48 keeps only the symbolic
// "dialog-error", its coloured one moved to AdwaitaLegacy), and a grey icon
// does not say "error". With none, the image is GTK's own by name.
GtkWidget* NewErrorIcon(GtkWidget* box) {
  int size = 48;
  gtk_icon_size_lookup(GTK_ICON_SIZE_DIALOG, &size, nullptr);
  const int scale = gtk_widget_get_scale_factor(box);
  GtkIconTheme* theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(box));
  GtkIconInfo* coloured = gtk_icon_theme_lookup_icon_for_scale(
      theme, kErrorIconName, size, scale,
      static_cast<GtkIconLookupFlags>(GTK_ICON_LOOKUP_FORCE_REGULAR | GTK_ICON_LOOKUP_FORCE_SIZE));
  cairo_surface_t* surface = nullptr;
  if (coloured != nullptr && IsColouredAtSize(coloured, size))
    surface = gtk_icon_info_load_surface(coloured, nullptr, nullptr);
  if (surface == nullptr) surface = LoadSymbolicInRed(theme, size, scale);
  if (surface == nullptr && coloured != nullptr && !gtk_icon_info_is_symbolic(coloured))
    surface = gtk_icon_info_load_surface(coloured, nullptr, nullptr);
  g_clear_object(&coloured);
  if (surface == nullptr) return gtk_image_new_from_icon_name(kErrorIconName, GTK_ICON_SIZE_DIALOG);
  GtkWidget* icon = gtk_image_new_from_surface(surface);
  cairo_surface_destroy(surface);
  return icon;
}

// A window that no window manager places shows at the screen's top left
// corner: the box is given its place in the middle of the primary display.
void CentreOnPrimaryDisplay(GtkWidget* box) {
  GtkRequisition size{};
  gtk_widget_get_preferred_size(box, nullptr, &size);
  GtkWindow* window = GTK_WINDOW(box);
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  gtk_window_move(window, Screen.OriginX() + std::max((Screen.Width() - size.width) / 2, 0),
                  Screen.OriginY() + std::max((Screen.Height() - size.height) / 2, 0));
}

}  // namespace

void RunMessageBox(GtkWidget* box) {
  PlaceBoxInSaverWindow(box);
  guint watches[std::size(kCloseSignals)];
  for (std::size_t i = 0; i < std::size(kCloseSignals); ++i) {
    watches[i] = AddUnixSignal(kCloseSignals[i], [box] {
      Application.CloseSignalArrived();
      gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
      return G_SOURCE_CONTINUE;
    });
  }
  gtk_dialog_run(GTK_DIALOG(box));
  for (guint watch : watches) g_source_remove(watch);
}

void ShowErrorBox(const std::string& caption, const std::string& text, GtkWidget* parent) {
  if (gdk_display_get_default() == nullptr) return;
  GtkWidget* box =
      gtk_message_dialog_new(parent != nullptr ? GTK_WINDOW(parent) : nullptr, GTK_DIALOG_MODAL,
                             GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  if (parent == nullptr) gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  // GTK 3 no longer draws an icon for the message type, but still shows an
  // image given to the box.
  GtkWidget* icon = NewErrorIcon(box);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show(icon);
  CentreOnPrimaryDisplay(box);
  RunMessageBox(box);
  gtk_widget_destroy(box);
}
