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
  GtkWidget* icon = gtk_image_new_from_icon_name(kErrorIconName, GTK_ICON_SIZE_DIALOG);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show(icon);
  CentreOnPrimaryDisplay(box);
  RunMessageBox(box);
  gtk_widget_destroy(box);
}
