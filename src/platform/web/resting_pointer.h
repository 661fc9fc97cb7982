// Keeps a pointer that rests from being news to a freshly shown view: a
// view that comes on top under a pointer that has not moved gets no enter
// and no motion for it (a dashboard would take them as a hover and pause),
// only once the pointer moves from where it rested.
#pragma once

#include <vector>

#include "system/callback.h"

typedef struct _GtkWidget GtkWidget;

class RestingPointer {
 public:
  // From now on, holds back `view`'s pointer crossings and motions at the
  // pointer's present place, until one comes from elsewhere.
  explicit RestingPointer(GtkWidget* view);
  RestingPointer(const RestingPointer&) = delete;
  RestingPointer& operator=(const RestingPointer&) = delete;

 private:
  // Whether the event at root `x`, `y` is held back.
  bool HeldBack(double x, double y);

  double rest_x_ = 0, rest_y_ = 0;
  bool moved_ = false;
  std::vector<SignalConnection> connections_;
};
