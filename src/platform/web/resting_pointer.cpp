/*
 * Notes the pointer's place at construction, then stops the view's crossings and motions for as
 * long as they carry exactly that place.
 */
#include "platform/web/resting_pointer.h"

#include <gtk/gtk.h>

RestingPointer::RestingPointer(GtkWidget* view) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) {
    moved_ = true;
    return;
  }
  gdk_device_get_position_double(pointer, nullptr, &rest_x_, &rest_y_);
  const auto crossing = [this](GtkWidget*, GdkEventCrossing* event) {
    return HeldBack(event->x_root, event->y_root) ? TRUE : FALSE;
  };
  for (const char* signal : {"enter-notify-event", "leave-notify-event"})
    connections_.emplace_back(
        view, Connect<gboolean(GtkWidget*, GdkEventCrossing*)>(view, signal, crossing));
  connections_.emplace_back(
      view, Connect<gboolean(GtkWidget*, GdkEventMotion*)>(
                view, "motion-notify-event", [this](GtkWidget*, GdkEventMotion* event) {
                  return HeldBack(event->x_root, event->y_root) ? TRUE : FALSE;
                }));
}

bool RestingPointer::HeldBack(double x, double y) {
  // With the rest at (500, 300), an event there is held back and one at (501, 300) passes; from
  // then on everything passes, even back at (500, 300).
  if (!moved_ && (x != rest_x_ || y != rest_y_)) moved_ = true;
  return !moved_;
}
