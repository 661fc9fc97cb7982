/*
 * Runs a GTK dialog in a nested event loop, with temporary watches that turn a close signal into a
 * dialog response.
 */
#include "platform/message_box.h"

#include <gtk/gtk.h>

#include <iterator>

#include "platform/callback.h"
#include "platform/saver_window.h"

void RunMessageBox(GtkWidget* box) {
  PlaceBoxInSaverWindow(box);
  guint watches[std::size(kCloseSignals)];
  for (std::size_t i = 0; i < std::size(kCloseSignals); ++i) {
    watches[i] = AddUnixSignal(kCloseSignals[i], [box] {
      gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
      return G_SOURCE_CONTINUE;
    });
  }
  gtk_dialog_run(GTK_DIALOG(box));
  // The watches hold `box`, so they must not outlive this call.
  for (guint watch : watches) g_source_remove(watch);
}
