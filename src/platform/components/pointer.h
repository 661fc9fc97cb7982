// The mouse pointer over the page's window: the theme's arrow, hidden after
// a few seconds without movement, so that it does not sit in the middle of
// an unattended screen, and shown again at once when it moves. Only its
// picture hides: movement and clicks still go to the page.
#pragma once

#include <memory>

typedef struct _GtkWidget GtkWidget;

class IdlePointer {
 public:
  // How long the pointer stays still before it hides.
  static constexpr int kHideAfterMs = 3000;

  // Watches the pointer over the top-level `window` and what lies in it.
  explicit IdlePointer(GtkWidget* window);
  ~IdlePointer();
  IdlePointer(const IdlePointer&) = delete;
  IdlePointer& operator=(const IdlePointer&) = delete;

  class Watch;

 private:
  std::unique_ptr<Watch> watch_;
};
